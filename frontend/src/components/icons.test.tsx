import { act, fireEvent, render, screen } from "@testing-library/react";
import { useUIStore } from "../stores/uiStore";
import { AgentAvatar } from "./AgentAvatar";
import { agentKindOf } from "./agentKind";
import { shortcutLabel, modKeyLabel } from "./shortcuts";
import { ProjectStatusIcon, StatusIcon } from "./StatusIcon";
import { ThemeToggle } from "./ThemeToggle";

const ipc = vi.hoisted(() => ({ invoke: vi.fn(), listen: vi.fn(), emit: vi.fn() }));
vi.mock("../core/bridge", () => ({ ...ipc, Channel: class {} }));

beforeEach(() => ipc.invoke.mockReset().mockResolvedValue(null));

test.each([
  ["claude", "claude"],
  ["npx @anthropic-ai/claude-code", "claude"],
  ["codex --model o3 then claude", "claude"],
  ["CODEX", "codex"],
  ["gemini -p hi", "gemini"],
  ["opencode", "opencode"],
  ["cline", "cline"],
  ["aider --yes", "aider"],
  ["amp", "amp"],
  ["npm run example", "amp"],
  ["npm run dev", null],
  ["", null],
])("agentKindOf(%j) is %j", (command, kind) => {
  expect(agentKindOf(command)).toBe(kind);
});

test.each([
  ["claude --resume", true],
  ["npx @openai/codex", true],
  ["gemini", true],
  ["opencode", true],
  ["cline", true],
  // A kind is found anywhere in the command, also inside another word.
  ["./declaudex.sh", true],
  // Kinds without a picture show the status.
  ["aider", false],
  ["amp", false],
  ["npm run example", false],
  ["npm run dev", false],
])("AgentAvatar for %j shows a picture: %s", (command, picture) => {
  const { container } = render(<AgentAvatar command={command} status="running" />);
  expect(container.querySelector("img") !== null).toBe(picture);
  expect(screen.queryByRole("img", { name: "running" }) !== null).toBe(!picture);
});

test.each([
  [18, 7],
  [10, 6],
  [32, 12],
])("the avatar's status dot at size %i is %i px", (size, dot) => {
  render(<AgentAvatar command="claude" status="crashed" size={size} />);
  const el = screen.getByTestId("agent-status-dot");
  expect(el.style.width).toBe(`${dot}px`);
  expect(el.style.background).toBe("var(--quab-error)");
});

test.each([
  ["running", "var(--quab-success)"],
  ["stopped", "var(--quab-stopped)"],
  ["crashed", "var(--quab-error)"],
] as const)("status hexagons for %s are drawn in %s", (status, color) => {
  const { container } = render(
    <>
      <StatusIcon status={status} />
      <ProjectStatusIcon status={status} />
    </>,
  );
  const [bee, project] = container.querySelectorAll("svg");
  expect(bee.getAttribute("width")).toBe("8");
  expect(bee.querySelector("polygon")!.getAttribute("fill")).toBe(color);
  expect(project.getAttribute("width")).toBe("12");
  const [outline, inner] = project.querySelectorAll("polygon");
  expect(outline.getAttribute("stroke")).toBe(color);
  expect(inner.getAttribute("fill")).toBe(color);
});

test("the theme toggle names the current and the next theme and advances on click", () => {
  act(() => useUIStore.setState({ theme: "system" }));
  render(<ThemeToggle />);
  const button = screen.getByRole("button");
  expect(button.title).toBe("Theme: system → dark");
  fireEvent.click(button);
  expect(useUIStore.getState().theme).toBe("dark");
  expect(button.title).toBe("Theme: dark → light");
});

test("shortcut hints are written with Ctrl+", () => {
  expect(modKeyLabel).toBe("Ctrl+");
  expect([shortcutLabel("1"), shortcutLabel("Shift+W")]).toEqual(["Ctrl+1", "Ctrl+Shift+W"]);
});
