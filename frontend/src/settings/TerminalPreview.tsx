// A few fixed lines drawn with the chosen terminal font settings, so a change can be judged
// before looking at a real terminal.

import { useSettingsStore } from "../stores/settingsStore";
import { previewFontFamily } from "./terminalFonts";

const SAMPLE = ["AaBbCc 1234567890 il1I O0 []", "{}", "()", "<>", "!@#$%^&*"].join(" ");

export function TerminalPreview() {
  const font = useSettingsStore((s) => s.terminalFont);
  const size = useSettingsStore((s) => s.terminalFontSize);
  const weight = useSettingsStore((s) => s.fontWeight);
  const lineHeight = useSettingsStore((s) => s.lineHeight);
  const letterSpacing = useSettingsStore((s) => s.letterSpacing);

  return (
    <div
      className="quab-terminal-preview"
      data-testid="terminal-preview"
      style={{
        fontFamily: previewFontFamily(font),
        fontSize: `${size}px`,
        fontWeight: weight,
        lineHeight,
        letterSpacing: `${letterSpacing}px`,
      }}
    >
      <div className="quab-preview-faint">$ font-check --sample</div>
      <div>{SAMPLE}</div>
      <div>agjpqy AGJPQY _-+=|/:;,.?~</div>
      <div className="quab-preview-faint">$ npm test</div>
      <div>
        tests: 42 passed, <span className="quab-preview-ok">ok</span>
      </div>
      <div className="quab-preview-faint">$ git status --short | wc -l</div>
      <div>
        changed files: <span className="quab-preview-ok">0</span>
      </div>
    </div>
  );
}
