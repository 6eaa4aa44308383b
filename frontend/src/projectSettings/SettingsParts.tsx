// The building blocks of the project settings page: a titled, bordered section, a row with a
// label, an optional faint description and a control on the right, and the page's on/off switch.

import type { ReactNode } from "react";

export { Switch } from "../components/Switch";

export function SettingsSection(p: { title: string; action?: ReactNode; children: ReactNode }) {
  return (
    <section className="quab-ps-section">
      <div className="quab-ps-section-head">
        <h2 className="quab-ps-section-title">{p.title}</h2>
        {p.action}
      </div>
      <div className="quab-ps-section-body">{p.children}</div>
    </section>
  );
}

export function SettingsRow(p: { label: string; description?: ReactNode; children?: ReactNode }) {
  return (
    <div className="quab-ps-row">
      <div className="quab-ps-row-text">
        <div className="quab-ps-row-label">{p.label}</div>
        {p.description !== undefined && <div className="quab-ps-row-description">{p.description}</div>}
      </div>
      <div className="quab-ps-row-control">{p.children}</div>
    </div>
  );
}
