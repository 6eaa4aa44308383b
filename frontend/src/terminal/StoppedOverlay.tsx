// What covers a stopped bee's terminal: a light veil over its last output and a card with the hive
// logo (drawn in once), the spawn error if there is one, and a Start button.

import type { CSSProperties } from "react";
import { useTranslation } from "../i18n";

/**
 * The share of the page background laid over the finished output: the text colour then stands
 * 6.7:1 (light) and 8.9:1 (dark) against it, where the 80 % used before left 1.5:1.
 */
export const STOPPED_VEIL_OPACITY = 0.3;

const HEXAGON = "0,-68 58.9,-34 58.9,34 0,68 -58.9,34 -58.9,-34";
// The middle cell and the six around it, each drawn in after the one before.
const CELLS: { x: number; y: number; delay: number; duration: number }[] = [
  { x: 0, y: 0, delay: 0, duration: 5 },
  { x: 0, y: -138, delay: 0.2, duration: 3 },
  { x: 120, y: -69, delay: 0.4, duration: 3 },
  { x: 120, y: 69, delay: 0.6, duration: 3 },
  { x: 0, y: 138, delay: 0.8, duration: 3 },
  { x: -120, y: 69, delay: 1.0, duration: 3 },
  { x: -120, y: -69, delay: 1.2, duration: 3 },
];

export function HiveLogo() {
  return (
    <svg className="quab-hive-logo" viewBox="0 0 512 512" width={160} aria-hidden="true">
      <g transform="translate(256 256)">
        {CELLS.map((cell) => (
          <polygon
            key={`${cell.x},${cell.y}`}
            points={HEXAGON}
            transform={`translate(${cell.x} ${cell.y})`}
            style={
              { "--quab-draw-duration": `${cell.duration}s`, "--quab-draw-delay": `${cell.delay}s` } as CSSProperties
            }
          />
        ))}
      </g>
    </svg>
  );
}

export function StoppedOverlay({ error, onStart }: { error: string | null; onStart: () => void }) {
  const t = useTranslation();
  return (
    <div
      className="quab-terminal-stopped"
      data-testid="stopped-overlay"
      style={{ "--quab-stopped-veil": STOPPED_VEIL_OPACITY } as CSSProperties}
    >
      <div className="quab-terminal-stopped-card">
        <HiveLogo />
        {error && (
          <div className="quab-terminal-stopped-error" role="alert">
            {error}
          </div>
        )}
        <div className="quab-terminal-stopped-label">{t("status.stopped")}</div>
        <button type="button" className="quab-terminal-start" onClick={onStart}>
          {t("menu.start")}
        </button>
      </div>
    </div>
  );
}
