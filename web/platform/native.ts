// The real transport: JSON text over the web view's message handler, events
// from one page-side dispatcher that the native side calls with (name, payload).
import {
  EventListeners,
  setTransport,
  type EventHandler,
  type Transport,
  type UnlistenFn,
} from './transport';
import { mediaBaseFor, mediaUrl } from './media-url';

interface MessageHandler {
  postMessage(message: string): Promise<unknown>;
}

interface NativeGlobals {
  mediaBase: string;
  /** `mediaBase` and the same server on its other addresses. */
  mediaBases?: string[];
  productServer: string;
  handler: string;
}

interface NativeWindow {
  __velmarinth?: NativeGlobals;
  __velmarinthDispatch?: (name: string, payload: string) => void;
  webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
}

/** The DOM event on window that mirrors every native event: detail {name, payload}. */
export const NATIVE_EVENT = 'velmarinth-native-event';

/** Splits a native answer ("1" + JSON value or "0" + JSON error value). */
export function decodeAnswer(answer: unknown): { ok: boolean; value: unknown } {
  if (typeof answer !== 'string' || answer.length === 0) {
    return { ok: false, value: 'invalid answer from the native side' };
  }
  return { ok: answer[0] === '1', value: JSON.parse(answer.slice(1)) as unknown };
}

export class NativeTransport implements Transport {
  private readonly listeners = new EventListeners();

  constructor(
    private readonly handler: MessageHandler,
    private readonly globals: NativeGlobals,
  ) {}

  async call(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    let answer: unknown;
    try {
      answer = await this.handler.postMessage(JSON.stringify({ cmd, args }));
    } catch (error) {
      // The native side refused the message before it reached a command.
      throw error instanceof Error ? error.message : String(error);
    }
    const { ok, value } = decodeAnswer(answer);
    if (!ok) throw value;
    return value;
  }

  listen(event: string, handler: EventHandler): UnlistenFn {
    return this.listeners.add(event, handler);
  }

  dispatch(name: string, payloadJson: string): void {
    let payload: unknown;
    try {
      payload = JSON.parse(payloadJson) as unknown;
    } catch {
      return;
    }
    // Mirrored as a DOM event so that end-to-end tests can observe native events.
    window.dispatchEvent(new CustomEvent(NATIVE_EVENT, { detail: { name, payload } }));
    for (const handler of this.listeners.handlers(name)) {
      try {
        handler(payload);
      } catch (error) {
        console.error(`listener of ${name} failed`, error);
      }
    }
  }

  convertFileSrc(path: string): string {
    const base = mediaBaseFor(this.globals.mediaBases ?? [], this.globals.mediaBase, path);
    return mediaUrl(base, path);
  }

  productServer(): string {
    return this.globals.productServer;
  }
}

/** Installs the native transport when the page runs inside the program. */
export function installNativeTransport(): NativeTransport | null {
  const w = window as unknown as NativeWindow;
  const globals = w.__velmarinth;
  const handler = globals ? w.webkit?.messageHandlers?.[globals.handler] : undefined;
  if (!globals || !handler) return null;
  const transport = new NativeTransport(handler, globals);
  Object.defineProperty(window, '__velmarinthDispatch', {
    value: (name: string, payload: string) => transport.dispatch(name, payload),
    enumerable: false,
    configurable: false,
    writable: false,
  });
  setTransport(transport);
  return transport;
}

installNativeTransport();
