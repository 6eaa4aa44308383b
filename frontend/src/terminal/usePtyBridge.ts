// The connection of a terminal view as a hook: one connection per (bee id, widget) pair. The
// other arguments are read through a reference, so a new config or callback takes effect without
// reconnecting; a change of visibility is passed to the connection, which reconnects nothing.
// A connection made before the view (its bee ran hidden) is taken over instead of a new one.

import { useEffect, useLayoutEffect, useRef } from "react";
import { connectBee, type BeeConnection, type BridgeInputs, type BridgeTerminal } from "./ptyBridge";

/** A connection made before its view, handed over to the view once. */
export interface TakenConnection {
  /** The connection reads the view's inputs from now on; null once it was handed over. */
  adopt(inputs: () => BridgeInputs): BeeConnection | null;
}

export function usePtyBridge(
  beeId: string | null | undefined,
  terminal: BridgeTerminal | null,
  inputs: BridgeInputs,
  taken?: TakenConnection,
): void {
  const latest = useRef(inputs);
  useLayoutEffect(() => {
    latest.current = inputs;
  });
  const hasConfig = inputs.config != null;
  const connection = useRef<BeeConnection | null>(null);

  useEffect(() => {
    if (!beeId || !terminal || !hasConfig) return;
    const current = () => latest.current;
    const made = taken?.adopt(current) ?? connectBee(beeId, terminal, current);
    connection.current = made;
    return () => {
      made.close();
      if (connection.current === made) connection.current = null;
    };
  }, [beeId, terminal, hasConfig, taken]);

  const isVisible = inputs.isVisible;
  useEffect(() => {
    connection.current?.visibilityChanged();
  }, [isVisible]);
}
