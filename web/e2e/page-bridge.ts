// For the test entries injected into the page: the program's own message
// handler, reached directly (importing the page's transport would install a
// second one), and the page's globals the program set.

export interface BridgeGlobals {
  handler: string;
  mediaBase: string;
  mediaBases?: string[];
  productServer: string;
}

interface PageGlobals {
  __velmarinth?: BridgeGlobals;
  webkit?: { messageHandlers?: Record<string, { postMessage(text: string): Promise<unknown> } | undefined> };
}

export interface PageBridge {
  globals: BridgeGlobals;
  /** Calls a command through the message handler; rejects with the native error value. */
  call(cmd: string, args: Record<string, unknown>): Promise<unknown>;
}

/** The page's bridge; throws when the page has none. */
export function pageBridge(): PageBridge {
  const page = window as unknown as PageGlobals;
  const globals = page.__velmarinth;
  const handler = globals && page.webkit?.messageHandlers?.[globals.handler];
  if (!globals || !handler) throw new Error('the page has no bridge');
  return {
    globals,
    async call(cmd, args) {
      // The answer is "1" or "0" (ok or error) followed by the value as JSON.
      const answer = String(await handler.postMessage(JSON.stringify({ cmd, args })));
      const value = JSON.parse(answer.slice(1)) as unknown;
      if (!answer.startsWith('1')) throw value;
      return value;
    },
  };
}

/** Exposes an entry's operations to the test as a global of the page. */
export function exposeToTest(name: string, api: unknown): void {
  (window as unknown as Record<string, unknown>)[name] = api;
}
