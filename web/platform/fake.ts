// An in-memory bridge for page tests: register handlers per command, emit
// events, and inspect the calls the page made.
import {
  EventListeners,
  setTransport,
  type EventHandler,
  type Transport,
  type UnlistenFn,
} from './transport';

export type FakeHandler = (args: Record<string, unknown>) => unknown;

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
}

export class FakeBridge implements Transport {
  readonly calls: FakeCall[] = [];
  private readonly handlers = new Map<string, FakeHandler>();
  private readonly listeners = new EventListeners();

  /** Answers `cmd` with the handler's value; a thrown value rejects the call with it. */
  handle(cmd: string, handler: FakeHandler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  async call(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    // Arguments cross the bridge as JSON text, so the fake copies them the same way.
    const copied = JSON.parse(JSON.stringify(args)) as Record<string, unknown>;
    this.calls.push({ cmd, args: copied });
    const handler = this.handlers.get(cmd);
    if (!handler) throw `command ${cmd} not found`;
    const value = await handler(copied);
    return value === undefined ? null : JSON.parse(JSON.stringify(value));
  }

  listen(event: string, handler: EventHandler): UnlistenFn {
    return this.listeners.add(event, handler);
  }

  emit(event: string, payload: unknown): void {
    for (const handler of this.listeners.handlers(event)) handler(payload);
  }

  convertFileSrc(path: string): string {
    return `http://127.0.0.1:1/fake/${encodeURIComponent(path)}`;
  }

  callsTo(cmd: string): FakeCall[] {
    return this.calls.filter((c) => c.cmd === cmd);
  }
}

/** Installs a fresh fake bridge as the page's transport and returns it. */
export function installFakeBridge(): FakeBridge {
  const fake = new FakeBridge();
  setTransport(fake);
  return fake;
}
