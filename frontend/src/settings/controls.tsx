// The building blocks every settings tab is made of: a headed box of rows, a row (label, faint
// description, control on the right), a switch and a row of choice buttons. They hold no state;
// each control shows the value it is given and reports the user's choice.

import type { ReactNode } from "react";

export { Switch } from "../components/Switch";

export function SettingsSection({ heading, children }: { heading: string; children: ReactNode }) {
  return (
    <section className="quab-settings-section">
      <h3 className="quab-settings-heading">{heading}</h3>
      <div className="quab-settings-box">{children}</div>
    </section>
  );
}

export function SettingsRow({
  label,
  description,
  children,
}: {
  label: string;
  description?: string;
  children: ReactNode;
}) {
  return (
    <div className="quab-settings-row">
      <div className="quab-settings-row-text">
        <div className="quab-settings-row-label">{label}</div>
        {description !== undefined && <div className="quab-settings-row-desc">{description}</div>}
      </div>
      <div className="quab-settings-row-control">{children}</div>
    </div>
  );
}

export interface Choice<T> {
  value: T;
  caption: ReactNode;
  title?: string;
}

/**
 * A row of buttons of which the one holding `selected` is highlighted: "segmented" draws them as
 * one joined control, "values" as separate buttons marked in the accent colour.
 */
export function ChoiceButtons<T>({
  choices,
  selected,
  onSelect,
  label,
  variant = "values",
}: {
  choices: readonly Choice<T>[];
  selected: T;
  onSelect: (value: T) => void;
  label: string;
  variant?: "segmented" | "values";
}) {
  return (
    <div role="group" aria-label={label} className={`quab-choices quab-choices--${variant}`}>
      {choices.map((choice) => {
        const on = Object.is(choice.value, selected);
        return (
          <button
            key={String(choice.value)}
            type="button"
            aria-pressed={on}
            title={choice.title}
            className={`quab-settings-choice${on ? " quab-settings-choice--on" : ""}`}
            onClick={() => onSelect(choice.value)}
          >
            {choice.caption}
          </button>
        );
      })}
    </div>
  );
}
