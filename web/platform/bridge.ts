// The page's one door to the native side: invoke, listen and convertFileSrc.
import { transport, type UnlistenFn } from './transport';

export type { UnlistenFn } from './transport';

/** Calls a native command; the promise rejects with the native error value (a string for our commands). */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return transport().call(cmd, args) as Promise<T>;
}

/** Calls a plug-in operation, checked natively against the capability set. */
export function invokePlugin<T>(
  plugin: string,
  operation: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  return invoke<T>(`plugin:${plugin}|${operation}`, args);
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

/** URL of a local file for <img>, <video> and fetch. */
export function convertFileSrc(path: string): string {
  return transport().convertFileSrc(path);
}
