import { makeBee } from "../testing/fixtures";
import { useI18n } from "../i18n";
import { fakeIpc, settle } from "../testing/fakeIpc";
import { confirmRemoval } from "./beeRemoval";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

beforeEach(() => {
  fakeIpc.reset();
  fakeIpc.answers.set("plugin:dialog|message", () => false);
});
afterEach(() => useI18n.setState({ locale: "en" }));

// The sentence takes the type word of its own language, never the English one ("Este agent está...").
test.each([
  ["en", "agent", "This agent is running. All processes will be killed."],
  ["es", "agent", "Este agente está en ejecución. Se terminarán todos los procesos."],
  ["pt", "command", "Este comando está em execução. Todos os processos serão encerrados."],
] as const)("in %s the running warning of a %s names its type in that language", async (locale, type, text) => {
  useI18n.setState({ locale });
  void confirmRemoval(makeBee("p/x", { type, status: "running" }));
  await settle();
  expect(fakeIpc.calls.find((c) => c.cmd === "plugin:dialog|message")!.args).toMatchObject({ message: text });
});
