// The loader as a hook: every mounted user registers the project and queen listeners for its
// lifetime. Each handler gives the same result when an event is handled by several users.

import { useEffect } from "react";
import { addTerminal, loadProject, registerProjectListeners } from "./projectLoader";

export function useProjectLoader() {
  useEffect(() => registerProjectListeners(), []);
  return { loadProject, addTerminal };
}
