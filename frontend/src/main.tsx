import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
// xterm's own rules come first, so the page's rules can refine them.
import "@xterm/xterm/css/xterm.css";
import "./theme/theme.css";
import { App } from "./App";

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
