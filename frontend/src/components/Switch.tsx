// The one on/off switch of the page, in the settings and the project settings alike. It holds no
// state: it shows the value it is given and reports the user's choice.

import "./Switch.css";

export function Switch({
  checked,
  onChange,
  label,
  disabled = false,
}: {
  checked: boolean;
  onChange: (next: boolean) => void;
  /** The accessible name; the row shows the visible one. */
  label: string;
  disabled?: boolean;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      className={`quab-switch${checked ? " quab-switch--on" : ""}`}
      onClick={() => onChange(!checked)}
    >
      <span className="quab-switch-knob" />
    </button>
  );
}
