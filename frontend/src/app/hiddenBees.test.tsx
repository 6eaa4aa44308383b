// A bee that runs before it is ever shown has no view, only its connection: it still answers its
// program's requests (fixed ones at once, the rest from a widget made off the page) and rings;
// its first show mounts the view, which takes the connection over instead of attaching again.
// The real views and widgets run; only the native bridge is a stand-in.
import { act, render } from "@testing-library/react";
import { notifyBell } from "../notifications";
import { useSettingsStore } from "../stores/settingsStore";
import { showChosenBee } from "../terminal/focusOnShow";
import { eventually } from "../testing/eventually";
import { FakeChannel, fakeIpc, settle } from "../testing/fakeIpc";
import { makeBee, makeProject, seedStores } from "../testing/fixtures";
import { MainArea } from "./MainArea";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);
vi.mock("../notifications", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../notifications")>()),
  notifyBell: vi.fn(),
}));

const SHOWN = "queen/shown";
const HIDDEN = "queen/hidden";

function answerCore() {
  fakeIpc.answers.set("get_bee_status", (a) => ({ beeId: a!.beeId, status: "running" }));
  fakeIpc.answers.set("attach_channel", () => []);
  fakeIpc.answers.set("filter_channel", () => false);
  for (const cmd of ["write_pty", "resize_pty", "acknowledge_channel", "close_channel"]) {
    fakeIpc.answers.set(cmd, () => null);
  }
}

const callsFor = (cmd: string, beeId: string) => fakeIpc.calls.filter((c) => c.cmd === cmd && c.args!.beeId === beeId);
const writtenTo = (beeId: string) =>
  callsFor("write_pty", beeId).map((c) => new TextDecoder().decode(Uint8Array.from(c.args!.data as number[])));
const viewsIn = (container: HTMLElement) =>
  [...container.querySelectorAll(".quab-terminal-view")].map((v) => v.getAttribute("data-bee-id"));
/** The channel the core would send the bee's output through: the last one attached. */
const channelOf = (beeId: string) => callsFor("attach_channel", beeId).at(-1)!.args!.channel as FakeChannel;
const beeSays = (beeId: string, text: string) => act(() => channelOf(beeId).onmessage(new TextEncoder().encode(text)));

beforeEach(() => {
  fakeIpc.reset();
  answerCore();
  vi.mocked(notifyBell).mockClear();
  useSettingsStore.setState({ notifyOnBell: true });
  seedStores(
    [makeProject("queen", { path: "" })],
    [SHOWN, HIDDEN].map((id) => makeBee(id, { projectId: "queen", status: "running", startedAt: 1 })),
  );
});

test("a hidden bee mounts no view and still answers its program's requests and rings", async () => {
  const { container, unmount } = render(<MainArea />);
  await act(() => settle());
  expect(viewsIn(container)).toEqual([SHOWN]);
  await eventually(() => expect(callsFor("attach_channel", HIDDEN)).toHaveLength(1));

  await beeSays(HIDDEN, "\x1b[c\x07");
  expect(writtenTo(HIDDEN)).toEqual(["\x1b[?1;2c"]);
  expect(notifyBell).toHaveBeenCalledWith("hidden", "queen");

  // The cursor's place is the terminal's state: a widget made from the buffer answers it.
  await beeSays(HIDDEN, "\x1b[6n");
  await eventually(() => expect(writtenTo(HIDDEN)).toEqual(["\x1b[?1;2c", "\x1b[1;1R"]));
  expect(viewsIn(container)).toEqual([SHOWN]);
  unmount();
});

test("the first show mounts the view on the hidden bee's connection", async () => {
  const { container, unmount } = render(<MainArea />);
  await act(() => settle());
  await eventually(() => expect(callsFor("attach_channel", HIDDEN)).toHaveLength(1));
  act(() => showChosenBee(HIDDEN));
  await act(() => settle());
  expect(new Set(viewsIn(container))).toEqual(new Set([SHOWN, HIDDEN]));
  // Its bee runs: the view draws no stopped overlay and asked the core for its state only once.
  const view = container.querySelector(`[data-bee-id="${HIDDEN}"]`)!;
  expect(view.querySelector(".quab-terminal-stopped")).toBeNull();
  expect(callsFor("get_bee_status", HIDDEN)).toHaveLength(1);
  unmount();
});
