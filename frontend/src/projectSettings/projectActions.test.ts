import { makeBee, makeProject, seedStores } from "../testing/fixtures";
import { serializeQuabYaml } from "../project/quabYaml";
import { useBeeStore } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import { fakeIpc, settle } from "../testing/fakeIpc";
import type { QuabConfig } from "../types/quab";
import { stopAll, storedIconPath, updateBeeEntry } from "./projectActions";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

beforeEach(() => {
  fakeIpc.reset();
  fakeIpc.answers.set("create_quab_config", () => null);
});

test.each([
  ["inside the folder", "/w/app", "/w/app/assets/logo.png", "assets/logo.png"],
  ["outside the folder", "/w/app", "/home/me/logo.png", "/home/me/logo.png"],
  // Guards a prefix test on text alone: a sibling folder sharing the name's start is outside.
  ["in a sibling whose name starts alike", "/w/app", "/w/app2/logo.png", "/w/app2/logo.png"],
  ["under a folder ending in a separator", "/", "/logo.png", "logo.png"],
  ["with backslashes", "C:\\w\\app", "C:\\w\\app\\logo.png", "logo.png"],
])("a chosen icon %s (folder %s, file %s) is stored as %s", (_, folder, chosen, stored) => {
  expect(storedIconPath(folder, chosen)).toBe(stored);
});

const written = () => fakeIpc.calls.filter((c) => c.cmd === "create_quab_config").map((c) => c.args);
const configOf = (id: string) => useProjectStore.getState().projects.get(id)!.config;

function seedProject(config: QuabConfig) {
  const project = makeProject("p", { path: "/w/p", config });
  seedStores([project], []);
  return project;
}

test("a bee renamed in the sidebar reads and writes its entry under its config key", async () => {
  const project = seedProject({
    name: "p",
    bees: { web: { command: "vite", auto_start: false, env: { PORT: "1" } }, api: { command: "cargo run" } },
  });
  const bee = makeBee("p/web", { name: "frontend", configKey: "web" });
  updateBeeEntry(project, bee, { auto_start: true });
  await settle();
  const expected: QuabConfig = {
    name: "p",
    bees: { web: { command: "vite", auto_start: true, env: { PORT: "1" } }, api: { command: "cargo run" } },
  };
  expect(configOf("p")).toEqual(expected);
  expect(written()).toEqual([{ path: "/w/p/quab.yml", configYaml: serializeQuabYaml(expected) }]);
});

test("a bee the file does not list starts from what it runs, so the entry always has a command", async () => {
  const project = seedProject({ name: "p", bees: {} });
  const agent = makeBee("p/claude-x", {
    name: "Claude",
    configKey: "Claude",
    type: "agent",
    command: "claude",
    workingDir: "/w/p/sub",
  });
  updateBeeEntry(project, agent, { auto_restart: true });
  await settle();
  expect(configOf("p").bees).toEqual({
    Claude: { command: "claude", type: "agent", working_dir: "/w/p/sub", auto_restart: true },
  });

  const queenBee = makeBee("queen/helper", { name: "helper", command: "codex", workingDir: "/w/p" });
  updateBeeEntry(useProjectStore.getState().projects.get("p")!, queenBee, { auto_start: true });
  expect(configOf("p").bees.helper).toEqual({ command: "codex", auto_start: true });
});

test("a local bee named like an entry of the file is written under a free key and keeps it", async () => {
  const project = seedProject({ name: "p", bees: { Vite: { command: "npx vite", auto_start: true } } });
  const local = makeBee("p/Vite-x", { name: "Vite", configKey: null, command: "npm run dev" });
  seedStores([project], [local]);
  updateBeeEntry(project, local, { auto_start: true });
  await settle();
  expect(configOf("p").bees).toEqual({
    Vite: { command: "npx vite", auto_start: true },
    "Vite 2": { command: "npm run dev", auto_start: true },
  });
  expect(useBeeStore.getState().bees.get("p/Vite-x")!.configKey).toBe("Vite 2");
});

test("a blank command is refused; any other text is taken as typed", async () => {
  const project = seedProject({ name: "p", bees: { web: { command: "vite" } } });
  const bee = makeBee("p/web", { name: "web", configKey: "web" });
  updateBeeEntry(project, bee, { command: "   " });
  expect(configOf("p").bees.web.command).toBe("vite");
  updateBeeEntry(project, bee, { command: " vite --host " });
  await settle();
  expect(configOf("p").bees.web.command).toBe(" vite --host ");
  expect(written()).toHaveLength(1);
});

test("Stop all stops the running bees and the crashed ones waiting to restart, and nothing else", () => {
  const project = seedProject({
    name: "p",
    bees: { web: { command: "vite" }, worker: { command: "node w.js", auto_restart: true }, db: { command: "pg" } },
  });
  const bees = [
    makeBee("p/web", { name: "web", configKey: "web", status: "running" }),
    makeBee("p/worker", { name: "worker", configKey: "worker", status: "crashed" }),
    makeBee("p/db", { name: "db", configKey: "db", status: "crashed" }),
    makeBee("p/docs", { name: "docs", status: "stopped" }),
  ];
  seedStores([project], bees);
  stopAll(bees);
  expect(fakeIpc.calls.filter((c) => c.cmd === "kill_bee").map((c) => c.args?.beeId)).toEqual(["p/web", "p/worker"]);
  expect(useBeeStore.getState().bees.get("p/worker")?.status).toBe("stopped");
});
