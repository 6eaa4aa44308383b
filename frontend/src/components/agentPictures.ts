// The project's own pictures for the agent kinds that have one. OpenCode's lives inside the page
// as a data URL; the others are files of the build.

import claude from "../assets/agents/claude.svg";
import cline from "../assets/agents/cline.svg";
import gemini from "../assets/agents/gemini.svg";
import openai from "../assets/agents/openai.svg";
import type { AgentKind } from "./agentKind";

const OPENCODE_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64"><rect width="64" height="64" fill="#18181b"/>' +
  '<path d="M24 18h-7v28h7M40 18h7v28h-7" fill="none" stroke="#f4f4f5" stroke-width="5" ' +
  'stroke-linecap="round" stroke-linejoin="round"/></svg>';

const opencode = `data:image/svg+xml,${encodeURIComponent(OPENCODE_SVG)}`;

export const AGENT_PICTURES: Partial<Record<AgentKind, string>> = {
  claude,
  codex: openai,
  gemini,
  opencode,
  cline,
};
