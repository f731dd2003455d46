// The page's one door to the native side: invoke, listen and convertFileSrc.
import type { ArgsParameter, CommandAnswer, CommandName } from './command-map';
import { transport, type UnlistenFn } from './transport';

export type { UnlistenFn } from './transport';

/**
 * Calls a native command (own command or "plugin:<name>|<operation>"), typed by
 * the command map; the promise rejects with the native error value (a string
 * for our commands). Plug-in operations are checked natively against the
 * capability set.
 */
export function invoke<C extends CommandName>(cmd: C, ...args: ArgsParameter<C>): Promise<CommandAnswer<C>> {
  return transport().call(cmd, (args[0] ?? {}) as Record<string, unknown>) as Promise<CommandAnswer<C>>;
}

export interface NativeEvent<T> {
  event: string;
  payload: T;
}

/** Listens to a native event; resolves with the function that stops listening. */
export async function listen<T>(
  event: string,
  handler: (event: NativeEvent<T>) => void,
): Promise<UnlistenFn> {
  return transport().listen(event, (payload) => handler({ event, payload: payload as T }));
}

/** An address on the product's web server (which the program names): `path` relative to it. */
export function productUrl(path: string): string {
  return new URL(path, transport().productServer()).href;
}

/** URL of a local file for <img>, <video> and fetch. */
export function convertFileSrc(path: string): string {
  return transport().convertFileSrc(path);
}
