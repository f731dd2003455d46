// Injected into the running page by the folder-data end-to-end tests: reaches
// the program through the page's own message handler and exposes the
// folder-data operations and what they wrote to the console.
import * as folderData from '../folder-data';
import { setTransport } from '../platform/transport';
import { exposeToTest, pageBridge } from './page-bridge';
import { captureConsole } from './page-console';

const bridge = pageBridge();

setTransport({
  call: bridge.call,
  listen: () => () => undefined,
  convertFileSrc: (path) => path,
  productServer: () => bridge.globals.productServer,
});

const takeConsole = captureConsole();

exposeToTest('__folderDataTest', {
  ...folderData,
  recent: () => folderData.activityStore.recent,
  takeConsole,
});
