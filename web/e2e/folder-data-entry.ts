// Injected into the running page by the folder-data end-to-end tests: reaches
// the program through the page's own message handler and exposes the
// folder-data operations and what they wrote to the console.
import * as folderData from '../folder-data';
import { setTransport } from '../platform/transport';
import { captureConsole } from './page-console';

interface PageGlobals {
  __velmarinth?: { handler: string; productServer: string };
  webkit?: { messageHandlers?: Record<string, { postMessage(text: string): Promise<unknown> } | undefined> };
  __folderDataTest?: unknown;
}

const page = window as unknown as PageGlobals;
const handler = page.__velmarinth && page.webkit?.messageHandlers?.[page.__velmarinth.handler];
if (!handler) throw new Error('the page has no bridge');

setTransport({
  async call(cmd, args) {
    const answer = String(await handler.postMessage(JSON.stringify({ cmd, args })));
    const value = JSON.parse(answer.slice(1)) as unknown;
    if (!answer.startsWith('1')) throw value;
    return value;
  },
  listen: () => () => undefined,
  convertFileSrc: (path) => path,
  productServer: () => page.__velmarinth?.productServer ?? '',
});

const takeConsole = captureConsole();

page.__folderDataTest = {
  ...folderData,
  recent: () => folderData.activityStore.recent,
  takeConsole,
};
