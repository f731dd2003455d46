// An in-memory bridge for page tests: register handlers per command, emit
// events, and inspect the calls the page made.
import type { CommandAnswer, CommandArgs, CommandName } from './command-map';
import {
  EventListeners,
  setTransport,
  type EventHandler,
  type Transport,
  type UnlistenFn,
} from './transport';

/** What a handler may give: the answer, or nothing for a command that answers null. */
type FakeAnswer<C extends CommandName> = CommandAnswer<C> | (null extends CommandAnswer<C> ? void : never);

/** Answers one command; a thrown value rejects the call with it. */
export type FakeHandler<C extends CommandName> = (
  args: CommandArgs<C>,
) => FakeAnswer<C> | Promise<FakeAnswer<C>>;

export interface FakeCall<C extends CommandName = CommandName> {
  cmd: C;
  args: CommandArgs<C>;
}

type AnyHandler = (args: unknown) => unknown;

export class FakeBridge implements Transport {
  readonly calls: FakeCall[] = [];
  /** What productServer() answers. */
  server = 'https://velmarinth.app/';
  private readonly handlers = new Map<string, AnyHandler>();
  private readonly listeners = new EventListeners();

  /** Answers `cmd` with the handler's value; a thrown value rejects the call with it. */
  handle<C extends CommandName>(cmd: C, handler: FakeHandler<C>): this {
    this.handlers.set(cmd, handler as AnyHandler);
    return this;
  }

  async call(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    // Arguments cross the bridge as JSON text, so the fake copies them the same way.
    const copied = JSON.parse(JSON.stringify(args)) as Record<string, unknown>;
    this.calls.push({ cmd, args: copied } as FakeCall);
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

  productServer(): string {
    return this.server;
  }

  callsTo<C extends CommandName>(cmd: C): FakeCall<C>[] {
    return this.calls.filter((c): c is FakeCall<C> => c.cmd === cmd);
  }
}

/** Installs a fresh fake bridge as the page's transport and returns it. */
export function installFakeBridge(): FakeBridge {
  const fake = new FakeBridge();
  setTransport(fake);
  return fake;
}

/**
 * One store file in memory behind the fake bridge: its members are `data`
 * (changed in place by the page's writes); `onSave` sees them at each save.
 */
export function fakeStoreFile(
  fake: FakeBridge,
  data: Record<string, unknown> = {},
  onSave: (data: Record<string, unknown>) => void = () => undefined,
): Record<string, unknown> {
  fake
    .handle('plugin:store|load', () => 1)
    .handle('plugin:store|get', ({ key }) => ({ exists: key in data, value: data[key] ?? null }))
    .handle('plugin:store|set', ({ key, value }) => void (data[key] = value))
    .handle('plugin:store|save', () => onSave(data));
  return data;
}
