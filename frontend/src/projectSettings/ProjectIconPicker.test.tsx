import { act, fireEvent, render, screen } from "@testing-library/react";
import { makeProject, seedStores } from "../testing/fixtures";
import { useProjectStore } from "../stores/projectStore";
import { fakeIpc, settle } from "../testing/fakeIpc";
import { ProjectIconPicker } from "./ProjectIconPicker";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

beforeEach(() => {
  fakeIpc.reset();
  fakeIpc.answers.set("create_quab_config", () => null);
  fakeIpc.answers.set("read_image_base64", (args) => `data:image/png;base64,${btoa(String(args!.path))}`);
});

function Picker() {
  const project = useProjectStore((s) => s.projects.get("app"))!;
  return <ProjectIconPicker project={project} />;
}

async function showPicker(icon?: string) {
  seedStores([makeProject("app", { path: "/w/app", config: { name: "App", icon, bees: {} } })], []);
  render(<Picker />);
  await act(() => settle());
}

const preview = () => screen.queryByAltText<HTMLImageElement>("Project icon");
const previewedPath = () => atob(preview()!.src.split(",")[1]);
const reads = () => fakeIpc.calls.filter((c) => c.cmd === "read_image_base64").map((c) => c.args!.path);
const configOf = () => useProjectStore.getState().projects.get("app")!.config;

test.each([
  ["a relative icon", "assets/logo.png", "/w/app/assets/logo.png"],
  ["an absolute icon", "/home/me/logo.png", "/home/me/logo.png"],
  ["a drive-letter icon", "C:\\logo.png", "C:\\logo.png"],
  ["a backslash icon", "\\\\share\\logo.png", "\\\\share\\logo.png"],
])("%s (%s) is read from %s", async (_, icon, read) => {
  await showPicker(icon);
  expect(previewedPath()).toBe(read);
});

test("no icon, or an icon that cannot be read, shows no preview", async () => {
  await showPicker();
  expect(preview()).toBeNull();
  expect(reads()).toEqual([]);

  fakeIpc.answers.set("read_image_base64", () => {
    throw new Error("Failed to read image");
  });
  act(() => useProjectStore.getState().updateProjectConfig("app", { name: "App", icon: "gone.png", bees: {} }));
  await act(() => settle());
  expect(preview()).toBeNull();
});

test("Customize asks for an image in the project folder; inside it stores relative, outside absolute and still previews", async () => {
  await showPicker();
  const choose = async (answer: string | null) => {
    fakeIpc.answers.set("plugin:dialog|open", () => answer);
    fireEvent.click(screen.getByText("Customize"));
    await act(() => settle());
  };

  await choose("/w/app/img/icon.svg");
  expect(fakeIpc.calls.find((c) => c.cmd === "plugin:dialog|open")!.args).toEqual({
    title: "Choose project icon",
    defaultPath: "/w/app",
    filters: [{ name: "Images", extensions: ["png", "jpg", "jpeg", "svg", "ico", "webp", "gif"] }],
    directory: false,
    multiple: false,
  });
  expect(configOf().icon).toBe("img/icon.svg");
  expect(previewedPath()).toBe("/w/app/img/icon.svg");

  await choose("/pictures/other.png");
  expect(configOf().icon).toBe("/pictures/other.png");
  expect(previewedPath()).toBe("/pictures/other.png");

  const written = fakeIpc.calls.filter((c) => c.cmd === "create_quab_config").map((c) => c.args!.configYaml);
  expect(written).toEqual([
    'name: "App"\nicon: "img/icon.svg"\n\nbees:\n',
    'name: "App"\nicon: "/pictures/other.png"\n\nbees:\n',
  ]);

  await choose(null);
  expect(configOf().icon).toBe("/pictures/other.png");
  expect(fakeIpc.calls.filter((c) => c.cmd === "create_quab_config")).toHaveLength(2);
});
