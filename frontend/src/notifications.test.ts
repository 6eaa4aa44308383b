import { setNotificationPermission, settlePermission, setupNotifications } from "./notifications";
import { useSettingsStore } from "./stores/settingsStore";
import { fakeIpc, settle } from "./testing/fakeIpc";

import { handleStatusChange } from "./app/statusHandler";
import { makeBee, makeProject, seedStores } from "./testing/fixtures";
import { useBeeStore } from "./stores/beeStore";

vi.mock("./core/bridge", async () => (await import("./testing/fakeIpc")).fakeIpcModule);

let focused = false;
beforeEach(() => {
  fakeIpc.reset();
  fakeIpc.answers.set("plugin:notification|notify", () => null);
  fakeIpc.answers.set("save_settings", () => null);
  focused = false;
  vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
  setNotificationPermission(true);
});
afterEach(() => {
  vi.unstubAllGlobals();
  setNotificationPermission(false);
});

const shown = () => fakeIpc.calls.filter((c) => c.cmd === "plugin:notification|notify").map((c) => c.args);

describe("status reports", () => {
  beforeEach(() => {
    seedStores(
      [makeProject("p", { config: { name: "Proj", bees: {} } })],
      [
        makeBee("p/web", { name: "web", type: "command", status: "running", projectId: "p" }),
        makeBee("p/claude", { name: "claude", type: "agent", status: "running", projectId: "p" }),
      ],
    );
  });

  test.each([
    ["a command exiting with 0", "p/web", "stopped", 0, []],
    [
      "an agent exiting with 0",
      "p/claude",
      "stopped",
      0,
      [{ title: "claude finished", body: "Task completed · Proj" }],
    ],
    ["a kill", "p/claude", "stopped", null, []],
    ["a crash with code 1", "p/web", "crashed", 1, [{ title: "web crashed", body: "Exited with code 1 · Proj" }]],
    [
      "a crash with a negative code",
      "p/web",
      "crashed",
      -1073741510,
      [{ title: "web crashed", body: "Exited with code -1073741510 · Proj" }],
    ],
    ["a crash without a code", "p/web", "crashed", null, []],
    ["a start", "p/web", "running", null, []],
  ] as const)("%s notifies %j", (_, beeId, status, exitCode, expected) => {
    handleStatusChange({ beeId, status, exitCode });
    expect(useBeeStore.getState().bees.get(beeId)).toMatchObject({ status, exitCode });
    expect(shown()).toEqual(expected);
  });

  test("a focused window with only-when-hidden on, a switched-off kind or no permission shows nothing", () => {
    focused = true;
    handleStatusChange({ beeId: "p/web", status: "crashed", exitCode: 1 });
    focused = false;
    useSettingsStore.setState({ notifyOnCrash: false });
    handleStatusChange({ beeId: "p/web", status: "crashed", exitCode: 1 });
    useSettingsStore.setState({ notifyOnCrash: true });
    setNotificationPermission(false);
    handleStatusChange({ beeId: "p/web", status: "crashed", exitCode: 1 });
    expect(shown()).toEqual([]);

    focused = true;
    setNotificationPermission(true);
    useSettingsStore.setState({ notifyOnlyWhenHidden: false });
    handleStatusChange({ beeId: "p/web", status: "crashed", exitCode: 2 });
    expect(shown()).toHaveLength(1);
  });

  test("the project name falls back to the project's name, then to nothing", () => {
    seedStores([makeProject("p", { name: "folder", config: { bees: {} } })], [makeBee("p/web", { projectId: "p" })]);
    handleStatusChange({ beeId: "p/web", status: "crashed", exitCode: 3 });
    seedStores([], [makeBee("q/web", { projectId: "q" })]);
    handleStatusChange({ beeId: "q/web", status: "crashed", exitCode: 3 });
    expect(shown().map((a) => a!.body)).toEqual(["Exited with code 3 · folder", "Exited with code 3 · "]);
  });
});

describe("setupNotifications", () => {
  beforeEach(() => setNotificationPermission(false));

  test.each([
    ["granted by the page", "granted", undefined, undefined, true, []],
    ["undecided page, desktop allows", "default", true, undefined, true, ["is_permission_granted"]],
    [
      "undecided page, request granted",
      "default",
      false,
      "granted",
      true,
      ["is_permission_granted", "request_permission"],
    ],
    ["denied page, request refused", "denied", undefined, "denied", false, ["request_permission"]],
    ["every call failing", "default", "fail", "fail", false, ["is_permission_granted"]],
  ] as const)("permission: %s", async (_, page, asked, requested, granted, calls) => {
    vi.stubGlobal("Notification", { permission: page });
    const answer = (v: unknown) => () => {
      if (v === "fail") throw new Error("not allowed");
      return v;
    };
    if (asked !== undefined) fakeIpc.answers.set("plugin:notification|is_permission_granted", answer(asked));
    if (requested !== undefined) fakeIpc.answers.set("plugin:notification|request_permission", answer(requested));
    expect(await settlePermission()).toBe(granted);
    expect(
      fakeIpc
        .commands()
        .filter((c) => c.startsWith("plugin:notification|"))
        .map((c) => c.split("|")[1]),
    ).toEqual(calls);
  });

  test("a second setup (strict mode mounts twice) asks the desktop once and listens once", async () => {
    // A fresh module has not settled the permission yet; the bridge mock stays the same.
    vi.resetModules();
    const { setupNotifications: setup } = await import("./notifications");
    fakeIpc.answers.set("plugin:notification|is_permission_granted", () => false);
    fakeIpc.answers.set("plugin:notification|request_permission", () => "granted");
    fakeIpc.answers.set("plugin:notification|notify", () => null);
    setup()();
    setup();
    await settle();
    expect(fakeIpc.commands().filter((c) => c.endsWith("_permission") || c.endsWith("_granted"))).toEqual([
      "plugin:notification|is_permission_granted",
      "plugin:notification|request_permission",
    ]);
    expect(fakeIpc.listeners.get("hook:notify")).toHaveLength(1);
    fakeIpc.fire("hook:notify", { title: "Claude", body: "Done" });
    expect(fakeIpc.calls.filter((c) => c.cmd === "plugin:notification|notify").map((c) => c.args)).toEqual([
      { title: "Claude", body: "Done" },
    ]);
  });

  test("hook notices follow their switch and the focus rule; disposal removes the listener", async () => {
    const dispose = setupNotifications();
    await settle();
    setNotificationPermission(true);
    useSettingsStore.setState({ notifyOnHook: false });
    fakeIpc.fire("hook:notify", { title: "a", body: "" });
    useSettingsStore.setState({ notifyOnHook: true });
    focused = true;
    fakeIpc.fire("hook:notify", { title: "b", body: "" });
    focused = false;
    fakeIpc.fire("hook:notify", { title: "", body: "c" });
    expect(shown()).toEqual([{ title: "", body: "c" }]);

    dispose();
    fakeIpc.fire("hook:notify", { title: "d", body: "" });
    expect(shown()).toHaveLength(1);
  });

  test("disposed before the permission settles, it never listens", async () => {
    setupNotifications()();
    await settle();
    expect(fakeIpc.listeners.get("hook:notify") ?? []).toHaveLength(0);
  });
});
