// The page's one typed face of the core: commands, plugin calls, events and channels. Stores and
// components import from here; only this folder touches the transport.

export * from "./commands";
export * from "./plugins";
export { binaryBytes, keystrokeBytes } from "./keystrokes";
export * from "./events";
export { Channel, type Event, type EventCallback, type UnlistenFn } from "./bridge";
