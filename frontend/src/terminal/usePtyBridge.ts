// The connection of a terminal view as a hook: one connection per (bee id, widget) pair. The
// other arguments are read through a reference, so a new config or callback takes effect without
// reconnecting; a change of visibility is passed to the connection, which reconnects nothing.

import { useEffect, useLayoutEffect, useRef } from "react";
import { connectBee, type BeeConnection, type BridgeInputs, type BridgeTerminal } from "./ptyBridge";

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
  const connection = useRef<BeeConnection | null>(null);

  useEffect(() => {
    if (!beeId || !terminal || !hasConfig) return;
    const made = connectBee(beeId, terminal, () => latest.current);
    connection.current = made;
    return () => {
      made.close();
      if (connection.current === made) connection.current = null;
    };
  }, [beeId, terminal, hasConfig]);

  const isVisible = inputs.isVisible;
  useEffect(() => {
    connection.current?.visibilityChanged();
  }, [isVisible]);
}
