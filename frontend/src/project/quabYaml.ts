// The one writer of quab.yml text. Every text is a double-quoted YAML scalar, so no name, command
// or value can change the document's structure, and every field the config holds is written, so
// rewriting a file never loses a bee's settings.

import type { BeeConfig, QuabConfig } from "../types/quab";
import { beeNamesInOrder } from "./beeOrder";

const hex2 = (code: number) => code.toString(16).toUpperCase().padStart(2, "0");

function escapeChar(ch: string): string {
  switch (ch) {
    case "\\":
      return "\\\\";
    case '"':
      return '\\"';
    case "\n":
      return "\\n";
    case "\r":
      return "\\r";
    case "\t":
      return "\\t";
  }
  const code = ch.codePointAt(0)!;
  // C0 controls, DEL and the C1 controls are not printable in YAML; neither are U+FFFE/U+FFFF.
  if (code < 0x20 || (code >= 0x7f && code <= 0x9f)) return `\\x${hex2(code)}`;
  if (code === 0xfffe || code === 0xffff) return `\\u${code.toString(16).toUpperCase()}`;
  return ch;
}

/** A YAML double-quoted scalar holding exactly `text`. */
export function yamlText(text: string): string {
  let out = '"';
  for (const ch of text) out += escapeChar(ch);
  return out + '"';
}

const nonEmpty = (v: string | null | undefined): v is string => typeof v === "string" && v !== "";

function beeLines(name: string, bee: BeeConfig): string[] {
  const lines = [`  ${yamlText(name)}:`];
  const key = (k: string, value: string) => lines.push(`    ${k}: ${value}`);
  key("command", yamlText(bee.command));
  key("auto_start", bee.auto_start === true ? "true" : "false");
  key("auto_restart", bee.auto_restart === true ? "true" : "false");
  if (typeof bee.type === "string" && bee.type !== "command") key("type", yamlText(bee.type));
  if (nonEmpty(bee.working_dir)) key("working_dir", yamlText(bee.working_dir));
  if (bee.restart_when_changed && bee.restart_when_changed.length > 0) {
    lines.push("    restart_when_changed:");
    for (const item of bee.restart_when_changed) lines.push(`      - ${yamlText(item)}`);
  }
  const env = Object.entries(bee.env ?? {});
  if (env.length > 0) {
    lines.push("    env:");
    for (const [variable, value] of env) lines.push(`      ${yamlText(variable)}: ${yamlText(value)}`);
  }
  if (nonEmpty(bee.group)) key("group", yamlText(bee.group));
  lines.push("");
  return lines;
}

export function serializeQuabYaml(config: QuabConfig): string {
  const lines = [`name: ${yamlText(config.name ?? "")}`];
  if (nonEmpty(config.icon)) lines.push(`icon: ${yamlText(config.icon)}`);
  lines.push("", "bees:");
  for (const name of beeNamesInOrder(config)) lines.push(...beeLines(name, config.bees[name]));
  return lines.map((line) => `${line}\n`).join("");
}
