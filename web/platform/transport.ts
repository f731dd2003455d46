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
  /** The product's web server as the program names it, ending with "/". */
  productServer(): string;
}

/** Event handlers by event name, for the transports' listen(). */
export class EventListeners {
  private readonly byName = new Map<string, Set<EventHandler>>();

  add(event: string, handler: EventHandler): UnlistenFn {
    let set = this.byName.get(event);
    if (!set) {
      set = new Set();
      this.byName.set(event, set);
    }
    set.add(handler);
    return () => {
      set.delete(handler);
    };
  }

  /** A copy of the event's handlers, so a handler may stop listening while it runs. */
  handlers(event: string): EventHandler[] {
    return [...(this.byName.get(event) ?? [])];
  }
}

let current: Transport | null = null;

export function setTransport(transport: Transport | null): void {
  current = transport;
}

export function transport(): Transport {
  if (!current) throw new Error('no bridge transport installed');
  return current;
}
