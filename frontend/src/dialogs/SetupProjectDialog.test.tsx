import { act, fireEvent, render, screen } from "@testing-library/react";
import { fakeIpc, settle } from "../testing/fakeIpc";
import { SetupProjectDialog } from "./SetupProjectDialog";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

const DIR = "/home/ana/shop";
// The bridge rejects with the core's error text, a plain string.
const missing =
  (path = `${DIR}/quab.yml`) =>
  () => {
    throw `Config error: Failed to read ${path}: No such file or directory (os error 2)`;
  };
const stack = {
  name: "shop",
  bees: [
    { name: "Dev", command: "npm run dev", type: "command" },
    { name: "Docker", command: "docker compose up", type: "command" },
  ],
};

const onComplete = vi.fn();
const onCancel = vi.fn();

beforeEach(() => {
  fakeIpc.reset();
  onComplete.mockReset();
  onCancel.mockReset();
  fakeIpc.answers.set("detect_project_stack", () => stack);
  fakeIpc.answers.set("list_project_images", () => []);
  fakeIpc.answers.set("load_quab_config", missing());
  fakeIpc.answers.set("create_quab_config", () => null);
  fakeIpc.answers.set("set_gitignore_quab", () => null);
});

async function open(dir = DIR) {
  render(<SetupProjectDialog projectDir={dir} onComplete={onComplete} onCancel={onCancel} />);
  await act(settle);
}

const displayName = () => screen.getByLabelText("Display name") as HTMLInputElement;
const names = () => (screen.queryAllByPlaceholderText("Name") as HTMLInputElement[]).map((i) => i.value);
const commands = () =>
  (screen.queryAllByPlaceholderText("e.g., npm run dev") as HTMLInputElement[]).map((i) => i.value);
const createButton = () => screen.getByRole("button", { name: "Create project" });
const writtenYaml = () => fakeIpc.calls.find((c) => c.cmd === "create_quab_config")?.args?.configYaml;
const create = async () => {
  fireEvent.click(createButton());
  await act(settle);
};

describe("detection", () => {
  test("shows only the detecting box until the stack, the images and the folder's file are known", async () => {
    let finish!: (v: unknown) => void;
    fakeIpc.answers.set("detect_project_stack", () => new Promise((r) => (finish = r)));
    render(<SetupProjectDialog projectDir={DIR} onComplete={onComplete} onCancel={onCancel} />);
    await act(settle);
    expect(screen.getByRole("status").textContent).toBe("Detecting project stack...");
    expect(screen.queryByRole("dialog")).toBeNull();

    await act(async () => {
      finish(stack);
      await settle();
    });
    expect(screen.queryByRole("status")).toBeNull();
    expect(displayName().value).toBe("shop");
    expect(document.activeElement).toBe(displayName());
    expect(names()).toEqual(["Dev", "Docker"]);
    expect(commands()).toEqual(["npm run dev", "docker compose up"]);
    expect(screen.getAllByLabelText("Auto-start").map((c) => (c as HTMLInputElement).checked)).toEqual([true, true]);
    expect((screen.getByLabelText("Directory") as HTMLInputElement).readOnly).toBe(true);
  });

  test.each([
    ["the stack lookup fails: no proposals, the folder's name", DIR, "stack", "shop", []],
    [
      "the image listing fails: proposals stay, the folder's name replaces the detected one",
      DIR,
      "images",
      "shop",
      ["Dev", "Docker"],
    ],
    ["a folder without '/' falls back to the whole path", "C:\\work\\app", "stack", "C:\\work\\app", []],
  ])("%s", async (_name, dir, failing, expectedName, expectedProposals) => {
    fakeIpc.answers.set("detect_project_stack", () => ({ ...stack, name: "detected" }));
    fakeIpc.answers.set("load_quab_config", missing(`${dir}/quab.yml`));
    const failingCommand = failing === "stack" ? "detect_project_stack" : "list_project_images";
    fakeIpc.answers.set(failingCommand, () => {
      throw new Error("gone");
    });
    await open(dir);
    expect(displayName().value).toBe(expectedName);
    expect(names()).toEqual(expectedProposals);
    if (expectedProposals.length === 0) {
      expect(screen.getByText("No commands detected")).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: "+ Add a command" }));
      expect(names()).toEqual([""]);
      expect((screen.getByLabelText("Auto-start") as HTMLInputElement).checked).toBe(false);
    }
  });

  test("images that cannot be read are dropped; the rest can be chosen, shown and cleared", async () => {
    fakeIpc.answers.set("list_project_images", () => ["logo.png", "broken.svg", "assets/icon.webp"]);
    fakeIpc.answers.set("read_image_base64", (args) => {
      if (args!.path === `${DIR}/broken.svg`) throw new Error("Not an image file");
      return `data:image/x;base64,${String(args!.path)}`;
    });
    await open();
    expect(screen.queryByRole("listbox")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Choose icon" }));
    const options = () => screen.getAllByRole("option").map((o) => o.textContent);
    expect(options()).toEqual(["logo.png", "assets/icon.webp"]);

    fireEvent.click(screen.getByRole("option", { name: "assets/icon.webp" }));
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(screen.getByText("assets/icon.webp")).toBeTruthy();
    const preview = document.querySelector(".quab-setup-icon-preview") as HTMLImageElement;
    expect(preview.getAttribute("src")).toBe(`data:image/x;base64,${DIR}/assets/icon.webp`);

    fireEvent.click(screen.getByRole("button", { name: "Change" }));
    expect(options()).toEqual(["None", "logo.png", "assets/icon.webp"]);
    fireEvent.click(screen.getByRole("option", { name: "None" }));
    expect(screen.getByRole("button", { name: "Choose icon" })).toBeTruthy();
    expect(document.querySelector(".quab-setup-icon-preview")).toBeNull();
  });

  test("with no images the list says so", async () => {
    await open();
    fireEvent.click(screen.getByRole("button", { name: "Choose icon" }));
    expect(screen.getByText("No images found in project")).toBeTruthy();
    expect(screen.queryAllByRole("option")).toEqual([]);
  });
});

describe("Create", () => {
  test("writes the named proposals that have a command; a later one with the same trimmed name wins", async () => {
    fakeIpc.answers.set("list_project_images", () => ["logo.png"]);
    fakeIpc.answers.set("read_image_base64", () => "data:image/png;base64,AA==");
    await open();
    fireEvent.change(displayName(), { target: { value: "  My Shop " } });
    fireEvent.click(screen.getByRole("button", { name: "Choose icon" }));
    fireEvent.click(screen.getByRole("option", { name: "logo.png" }));
    const add = () => fireEvent.click(screen.getByRole("button", { name: "Add" }));
    add();
    add();
    add();
    const nameFields = screen.getAllByPlaceholderText("Name");
    const commandFields = screen.getAllByPlaceholderText("e.g., npm run dev");
    fireEvent.change(nameFields[0], { target: { value: "web" } });
    fireEvent.change(nameFields[2], { target: { value: " web " } });
    fireEvent.change(commandFields[2], { target: { value: " vite --host " } });
    fireEvent.click(screen.getAllByRole("button", { name: "Agent" })[2]);
    fireEvent.change(nameFields[3], { target: { value: "empty" } });
    fireEvent.change(nameFields[4], { target: { value: "  " } });
    fireEvent.change(commandFields[4], { target: { value: "nameless" } });
    fireEvent.click(screen.getAllByTitle("Remove")[1]);
    await create();

    expect(fakeIpc.calls.find((c) => c.cmd === "create_quab_config")!.args!.path).toBe(`${DIR}/quab.yml`);
    expect(writtenYaml()).toBe(
      [
        'name: "My Shop"',
        'icon: "logo.png"',
        "",
        "bees:",
        '  "web":',
        '    command: "vite --host"',
        "    auto_start: false",
        "    auto_restart: false",
        '    type: "agent"',
        "",
        "",
      ].join("\n"),
    );
    expect(onComplete).toHaveBeenCalledWith(`${DIR}/quab.yml`);
  });

  test("is disabled while the display name is blank", async () => {
    await open();
    fireEvent.change(displayName(), { target: { value: "   " } });
    expect(createButton().hasAttribute("disabled")).toBe(true);
    fireEvent.click(createButton());
    await act(settle);
    expect(writtenYaml()).toBeUndefined();
  });

  test.each([
    [
      "ticked, after a successful write: .gitignore follows, then the project is completed",
      true,
      true,
      ["create_quab_config", "set_gitignore_quab"],
      true,
    ],
    ["unticked: .gitignore is left alone", false, true, ["create_quab_config"], true],
    [
      "a failed write leaves .gitignore alone and the dialog open with its fields",
      true,
      false,
      ["create_quab_config"],
      false,
    ],
  ])("%s", async (_name, ticked, writeSucceeds, commandsAfterCreate, completed) => {
    if (!writeSucceeds) {
      fakeIpc.answers.set("create_quab_config", () => {
        throw new Error("Config error: Failed to write: read-only file system");
      });
    }
    await open();
    if (ticked) fireEvent.click(screen.getByLabelText(/Add quab.yml to .gitignore/));
    fireEvent.change(displayName(), { target: { value: "Kept" } });
    const before = fakeIpc.calls.length;
    await create();

    expect(fakeIpc.calls.slice(before).map((c) => c.cmd)).toEqual(commandsAfterCreate);
    if (ticked && writeSucceeds) {
      expect(fakeIpc.calls.at(-1)!.args).toEqual({ dir: DIR, ignore: true });
    }
    expect(onComplete).toHaveBeenCalledTimes(completed ? 1 : 0);
    if (!completed) {
      expect(displayName().value).toBe("Kept");
      expect(names()).toEqual(["Dev", "Docker"]);
      expect(createButton().hasAttribute("disabled")).toBe(false);
    }
  });

  test("a failing .gitignore update does not stop the project from loading", async () => {
    fakeIpc.answers.set("set_gitignore_quab", () => {
      throw new Error("IO error: permission denied");
    });
    await open();
    fireEvent.click(screen.getByLabelText(/Add quab.yml to .gitignore/));
    await create();
    expect(onComplete).toHaveBeenCalledWith(`${DIR}/quab.yml`);
  });
});

describe("a quab.yml already in the folder", () => {
  // One typo in a hand-written file makes it fail to load; Create must not silently replace it.
  test.each([
    [
      "one that fails to parse is named with its error",
      () => {
        throw "Config error: Failed to parse YAML: bees.web: missing field `command`";
      },
      "This folder already has a quab.yml that could not be loaded. Creating the project replaces it.",
      "Config error: Failed to parse YAML: bees.web: missing field `command`",
    ],
    [
      "one that cannot be read counts as there",
      () => {
        throw `Config error: Failed to read ${DIR}/quab.yml: Permission denied (os error 13)`;
      },
      "This folder already has a quab.yml that could not be loaded. Creating the project replaces it.",
      `Config error: Failed to read ${DIR}/quab.yml: Permission denied (os error 13)`,
    ],
    [
      "one that loads is also not replaced unasked",
      () => ({ name: "Old", bees: {} }),
      "This folder already has a quab.yml. Creating the project replaces it.",
      null,
    ],
  ])("%s; Create asks first and writes only on Replace", async (_name, load, notice, detail) => {
    fakeIpc.answers.set("load_quab_config", load);
    await open();
    const alert = screen.getAllByRole("alert")[0];
    expect(alert.textContent).toBe(notice + (detail ?? ""));

    await create();
    expect(writtenYaml()).toBeUndefined();
    expect(screen.getByText("Replace the existing quab.yml? Its current content will be lost.")).toBeTruthy();

    // Backing out returns to the form; asking again is needed.
    fireEvent.click(screen.getAllByRole("button", { name: "Cancel" }).at(-1)!);
    expect(onCancel).not.toHaveBeenCalled();
    await create();
    expect(writtenYaml()).toBeUndefined();

    fireEvent.click(screen.getByRole("button", { name: "Replace" }));
    await act(settle);
    expect(writtenYaml()).toContain('name: "shop"');
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  test("a folder without one is created without asking", async () => {
    await open();
    expect(screen.queryByRole("alert")).toBeNull();
    await create();
    expect(writtenYaml()).toBeDefined();
    expect(fakeIpc.calls.find((c) => c.cmd === "load_quab_config")!.args).toEqual({ path: `${DIR}/quab.yml` });
  });
});

test("Cancel, the close cross and a click on the backdrop cancel", async () => {
  await open();
  fireEvent.click(screen.getAllByRole("button", { name: "Cancel" })[0]);
  fireEvent.click(screen.getAllByRole("button", { name: "Cancel" })[1]);
  fireEvent.mouseDown(screen.getByRole("dialog").parentElement!);
  fireEvent.mouseDown(screen.getByLabelText("Display name"));
  expect(onCancel).toHaveBeenCalledTimes(3);
  expect(writtenYaml()).toBeUndefined();
});
