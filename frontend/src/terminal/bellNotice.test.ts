import { fakeIpc } from "../testing/fakeIpc";
import { setNotificationPermission, notifyBell } from "../notifications";
import { useBeeStore, type BeeRecord } from "../stores/beeStore";
import { useProjectStore } from "../stores/projectStore";
import { useSettingsStore } from "../stores/settingsStore";
import { bellNotice } from "./bellNotice";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

const bee = (projectId: string): BeeRecord => ({
  id: `${projectId}/b`,
  name: "builder",
  command: "make",
  workingDir: null,
  status: "running",
  exitCode: null,
  pid: 1,
  group: null,
  type: "command",
  projectId,
  startedAt: 1,
});

test.each([
  ["the config's name first", { name: "folder-name", config: { name: "Shop", bees: {} } }, "Shop"],
  ["else the project's name", { name: "folder-name", config: { name: "", bees: {} } }, "folder-name"],
  ["else the empty text", null, ""],
])("a bell names %s", (_what, project, expected) => {
  useProjectStore.setState({ projects: new Map(), projectOrder: [] });
  if (project) {
    useProjectStore.getState().addProject({ id: "p", path: "/p", configPath: "/p/quab.yml", ...project });
  }
  useBeeStore.setState({ bees: new Map([["p/b", bee("p")]]) });
  expect(bellNotice("p/b")).toEqual({ name: "builder", project: expected });
  expect(bellNotice("unknown")).toBeNull();
});

test("a bell notifies only when switched on and allowed", () => {
  fakeIpc.reset();
  fakeIpc.answers.set("plugin:notification|notify", () => null);
  vi.spyOn(document, "hasFocus").mockReturnValue(false);
  const shown = () => fakeIpc.calls.filter((c) => c.cmd === "plugin:notification|notify").map((c) => c.args);

  useSettingsStore.setState({ notifyOnBell: true, notifyOnlyWhenHidden: true });
  notifyBell("builder", "Shop");
  expect(shown()).toEqual([]);

  setNotificationPermission(true);
  useSettingsStore.setState({ notifyOnBell: false });
  notifyBell("builder", "Shop");
  expect(shown()).toEqual([]);

  useSettingsStore.setState({ notifyOnBell: true });
  notifyBell("builder", "Shop");
  expect(shown()).toEqual([{ title: "builder needs attention", body: "Terminal bell · Shop" }]);
});
