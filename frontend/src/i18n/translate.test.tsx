import { act, render, screen } from "@testing-library/react";
import { fillPlaceholders, lookup, translate, useI18n, useTranslation } from ".";
// The settings store follows the locale store and writes each choice.
import "../stores/settingsStore";
import { eventually } from "../testing/eventually";

const ipc = vi.hoisted(() => ({ invoke: vi.fn(), listen: vi.fn(), emit: vi.fn() }));
vi.mock("../core/bridge", () => ({ ...ipc, Channel: class {} }));

beforeEach(() => {
  ipc.invoke.mockReset().mockResolvedValue(null);
  useI18n.setState({ locale: "en" });
});

test.each([
  ["pt", "status.running", undefined, "Em execução"],
  ["es", "menu.stop", undefined, "Detener"],
  ["en", "app.name", undefined, "Marplune"],
  ["pt", "no.such.key", undefined, "no.such.key"],
  // Names an object's built-in members carry are not keys of any dictionary.
  ["en", "constructor", undefined, "constructor"],
  ["constructor", "status.running", undefined, "Running"],
  ["fr", "status.crashed", undefined, "Crashed"],
  ["", "status.stopped", undefined, "Stopped"],
  ["en", "project.runningCount", { count: 2, total: 5 }, "2/5 Running"],
  ["en", "project.runningCount", { count: 2 }, "2/{total} Running"],
  ["es", "project.runningCount", { total: 7, count: 3 }, "3/7 en ejecución"],
  ["en", "confirm.removeWarning", { name: "api" }, 'Remove "api" from this project?'],
  [
    "en",
    "notifications.crashBody",
    { code: 1, project: "web", workspace: " · Work" },
    "Exited with code 1 · web · Work",
  ],
  ["en", "sidebar.commands", { mod: "Ctrl+" }, "Ctrl+K for commands"],
])("lookup(%j, %j, %j) gives %j", (locale, key, params, expected) => {
  expect(lookup(locale, key, params)).toBe(expected);
});

test.each([
  // Values go in literally: "$&" and "$1" are not replacement patterns here.
  ["Stop: {name}", { name: "a$&b$1" }, "Stop: a$&b$1"],
  // A value that spells another placeholder is not filled again.
  ["{count}/{total} Running", { count: "{total}", total: 5 }, "{total}/5 Running"],
  // Only the first occurrence of a name is filled.
  ["{name} and {name}", { name: "x" }, "x and {name}"],
  ["no placeholders", { name: "x" }, "no placeholders"],
  ["{n}", { n: 0 }, "0"],
])("fillPlaceholders(%j, %j) gives %j", (text, params, expected) => {
  expect(fillPlaceholders(text, params)).toBe(expected);
});

test("translate reads the locale at the moment of the call", () => {
  expect(translate("status.stopped")).toBe("Stopped");
  useI18n.setState({ locale: "pt" });
  expect(translate("status.stopped")).toBe("Parado");
});

test("setLocale stores the locale and writes it with the settings", async () => {
  useI18n.getState().setLocale("es");
  expect(useI18n.getState().locale).toBe("es");
  await eventually(() => expect(ipc.invoke).toHaveBeenCalledWith("save_settings", expect.anything()));
  const [, args] = ipc.invoke.mock.calls.filter(([cmd]) => cmd === "save_settings").at(-1)!;
  expect(JSON.parse((args as { json: string }).json).locale).toBe("es");
});

test("components using the translator redraw when the locale changes", () => {
  function Label() {
    const t = useTranslation();
    return <span>{t("settings.title")}</span>;
  }
  render(<Label />);
  expect(screen.getByText("Settings")).toBeTruthy();
  act(() => useI18n.setState({ locale: "pt" }));
  expect(screen.getByText("Configurações")).toBeTruthy();
});
