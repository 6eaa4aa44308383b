// Where a connection's input goes, by the state of the connection. "closed": nowhere, the bee
// does not run. "queued": held while a spawn is under way, since the program's first query can
// be parsed, and answered, before the spawn's reply comes. "replay": while a replay is parsed,
// what the user sends is held and the widget's own answers are dropped (it would answer, once
// more, every old query the buffer still holds). "open": straight to the bee. What is held goes
// out in order once the gate opens; closing drops it.

export type GateState = "closed" | "queued" | "replay" | "open";

export class InputGate {
  private state: GateState = "closed";
  private held: number[][] = [];

  constructor(private readonly write: (bytes: number[]) => void) {}

  get current(): GateState {
    return this.state;
  }

  set(next: GateState): void {
    this.state = next;
    if (next === "closed") this.held = [];
    if (next !== "open") return;
    const waiting = this.held;
    this.held = [];
    waiting.forEach(this.write);
  }

  /** `fromUser`: keys, pastes, drops and the like, as against the widget's answers to a parse. */
  send(bytes: number[], fromUser: boolean): void {
    switch (this.state) {
      case "open":
        this.write(bytes);
        break;
      case "queued":
        this.held.push(bytes);
        break;
      case "replay":
        if (fromUser) this.held.push(bytes);
        break;
      case "closed":
        break;
    }
  }
}
