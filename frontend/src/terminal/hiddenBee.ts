// A bee that runs while nobody looks at it, kept outside React: its connection to the core, the
// slot of the widget a request of its program may need, and the status it last reported. So a
// hidden bee costs no view; the view made on its first show takes the connection and the slot
// over, and ends them when it goes.

import type { BeeStatus } from "../types/quab";
import { connectBee, type BeeConnection, type BridgeInputs } from "./ptyBridge";
import type { TakenConnection } from "./usePtyBridge";
import { makeTerminalWidget, type TakenSlot, type TerminalWidget, type WidgetInputs } from "./useTerminalWidget";
import { WidgetSlot } from "./widgetSlot";

/** Where a hidden bee reads its inputs, each time it needs them. */
export interface HiddenBeeSources {
  /** The bee's connection inputs, or null when it has none (its record or project is gone). */
  inputs(beeId: string): BridgeInputs | null;
  widgetInputs(): WidgetInputs;
}

export class HiddenBee {
  status: BeeStatus = "stopped";
  spawnError: string | null = null;
  readonly widget: TakenSlot;
  readonly link: TakenConnection;
  private readonly slot: WidgetSlot<TerminalWidget>;
  private readonly connection: BeeConnection;
  private widgetInputs: () => WidgetInputs;
  private widgetMade: (widget: TerminalWidget | null) => void = () => {};
  private slotTaken = false;
  private connectionTaken = false;

  constructor(beeId: string, first: BridgeInputs, sources: HiddenBeeSources) {
    this.widgetInputs = () => sources.widgetInputs();
    const slot: WidgetSlot<TerminalWidget> = new WidgetSlot<TerminalWidget>(
      () => makeTerminalWidget(() => this.widgetInputs(), slot),
      (made) => this.widgetMade(made),
    );
    this.slot = slot;
    // The last inputs the bee had stay while its record is gone, until the registry ends it.
    let last = first;
    const hidden = (): BridgeInputs => {
      last = sources.inputs(beeId) ?? last;
      const report = last.onStatusChange;
      return {
        ...last,
        onStatusChange: (status) => {
          this.status = status.status;
          report(status);
        },
        onSpawnError: (message) => (this.spawnError = message),
      };
    };
    let inputs = hidden;
    this.connection = connectBee(beeId, slot, () => inputs());
    this.widget = {
      slot,
      adopt: (viewInputs, made) => {
        this.slotTaken = true;
        this.widgetInputs = viewInputs;
        this.widgetMade = made;
        return slot;
      },
    };
    this.link = {
      adopt: (viewInputs) => {
        if (this.connectionTaken) return null;
        this.connectionTaken = true;
        inputs = viewInputs;
        return this.connection;
      },
    };
  }

  /** Ends what no view took over. */
  close(): void {
    if (!this.connectionTaken) this.connection.close();
    if (!this.slotTaken) this.slot.dispose();
  }
}
