// The connection of a terminal view as a hook: one connection per (bee id, widget) pair. The
// other arguments are read through a reference, so a new config or callback takes effect without
// reconnecting.

import { useEffect, useLayoutEffect, useRef } from "react";
import { connectBee, type BridgeInputs, type BridgeTerminal } from "./ptyBridge";

export function usePtyBridge(
  beeId: string | null | undefined,
  terminal: BridgeTerminal | null,
  inputs: BridgeInputs,
): void {
  const latest = useRef(inputs);
  useLayoutEffect(() => {
    latest.current = inputs;
  });
  const hasConfig = inputs.config != null;

  useEffect(() => {
    if (!beeId || !terminal || !hasConfig) return;
    return connectBee(beeId, terminal, () => latest.current);
  }, [beeId, terminal, hasConfig]);
}
