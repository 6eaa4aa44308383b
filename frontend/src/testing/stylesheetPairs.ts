// Reads the page's style sheets for the colours each rule puts together: its text colour, its
// background, its border and the stroke or fill of its icons, as token names, so a test can hold
// every pair the sheets really combine to a contrast, instead of a list kept by hand.

export interface Paint {
  /** A token without the leading dashes ("quab-text"), or a literal "#rrggbb". */
  color: string;
  /** The share it is laid at over what is under it, 1 for an opaque colour. */
  share: number;
}

export interface StyleRule {
  file: string;
  selector: string;
  text?: Paint;
  background?: Paint;
  border?: Paint;
  icon?: Paint;
}

const TOKEN = /^var\(--(quab-[a-z0-9-]+)\)$/;
const MIX = /^color-mix\(in oklab,\s*var\(--(quab-[a-z0-9-]+)\)\s+(\d+)%,\s*transparent\)$/;
const HEX = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i;

function expandHex(hex: string): string {
  const digits = hex.slice(1).toLowerCase();
  return digits.length === 3 ? `#${[...digits].map((d) => d + d).join("")}` : `#${digits}`;
}

/** The value's words, a function call with its arguments as one. */
function words(value: string): string[] {
  const out: string[] = [];
  let depth = 0;
  let word = "";
  for (const ch of value) {
    if (ch === "(") depth += 1;
    if (ch === ")") depth -= 1;
    if (/\s/.test(ch) && depth === 0) {
      if (word) out.push(word);
      word = "";
    } else word += ch;
  }
  if (word) out.push(word);
  return out;
}

/** The colour a declaration's value paints with; undefined for none, inherited or unknown. */
export function paintOf(value: string): Paint | undefined {
  for (const part of words(value.replace(/\s*!important$/, ""))) {
    const token = TOKEN.exec(part);
    if (token) return { color: token[1], share: 1 };
    const mix = MIX.exec(part);
    if (mix) return { color: mix[1], share: Number(mix[2]) / 100 };
    if (HEX.test(part)) return { color: expandHex(part), share: 1 };
  }
  return undefined;
}

const PROPERTY_ROLE: Record<string, keyof Omit<StyleRule, "file" | "selector">> = {
  color: "text",
  background: "background",
  "background-color": "background",
  border: "border",
  "border-color": "border",
  "border-top": "border",
  "border-bottom": "border",
  "border-left": "border",
  "border-right": "border",
  "border-bottom-color": "border",
  "border-right-color": "border",
  outline: "border",
  stroke: "icon",
  fill: "icon",
};

/** Every style rule of a sheet with the colours it sets; rules inside @media and the like count. */
export function styleRules(file: string, css: string): StyleRule[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, "");
  const rules: StyleRule[] = [];
  const walk = (body: string) => {
    let at = 0;
    while (at < body.length) {
      const open = body.indexOf("{", at);
      if (open < 0) return;
      const selector = body.slice(at, open).trim();
      let depth = 1;
      let close = open + 1;
      while (close < body.length && depth > 0) {
        if (body[close] === "{") depth += 1;
        else if (body[close] === "}") depth -= 1;
        close += 1;
      }
      const inner = body.slice(open + 1, close - 1);
      if (selector.startsWith("@keyframes")) {
        // Animation steps paint nothing a reader relies on.
      } else if (selector.startsWith("@")) {
        walk(inner);
      } else {
        const rule: StyleRule = { file, selector };
        for (const declaration of inner.split(";")) {
          const colon = declaration.indexOf(":");
          if (colon < 0) continue;
          const role = PROPERTY_ROLE[declaration.slice(0, colon).trim()];
          if (!role) continue;
          // A later declaration wins, as in the browser: a fallback colour before a mix of it.
          const paint = paintOf(declaration.slice(colon + 1).trim());
          if (paint) rule[role] = paint;
          else delete rule[role];
        }
        rules.push(rule);
      }
      at = close;
    }
  };
  walk(text);
  return rules;
}
