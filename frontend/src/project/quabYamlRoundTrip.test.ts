// The core's reader test (tests/project/quab_yaml_roundtrip_test.cpp) reads the same fixture and
// must get the config back; this side keeps the fixture equal to what the page writes today.

import config from "../../../tests/fixtures/quab_roundtrip/config.json";
import written from "../../../tests/fixtures/quab_roundtrip/quab.yml?raw";
import type { QuabConfig } from "../types/quab";
import { serializeQuabYaml } from "./quabYaml";

test("the round-trip fixture is exactly what the writer makes of its config", () => {
  expect(serializeQuabYaml(config as QuabConfig)).toBe(written);
});
