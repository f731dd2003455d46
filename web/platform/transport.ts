// How the page reaches the native side. The real transport posts JSON text to
// the web view's message handler; tests install the fake one.

export type UnlistenFn = () => void;

export type EventHandler = (payload: unknown) => void;

export interface Transport {
  /** Calls a command (own command or "plugin:<name>|<operation>"). Rejects with the error value. */
  call(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** Subscribes to a native event by name. */
  listen(event: string, handler: EventHandler): UnlistenFn;
  /** URL under which a local file can be loaded by <img> or <video>. */
  convertFileSrc(path: string): string;
}

let current: Transport | null = null;

export function setTransport(transport: Transport | null): void {
  current = transport;
}

export function transport(): Transport {
  if (!current) throw new Error('no bridge transport installed');
  return current;
}
