// Injected into the running page by the player's end-to-end tests: mounts the
// clip player in a host laid out like the folder view, over the program's own
// bridge and native events, and exposes what the tests drive and read.
import { flushSync, mount } from 'svelte';
import type { PlayerController } from '../player/player-controller.svelte';
import type { PlayerState } from '../player/player-state';
import { appSettings } from '../shell/settings/settings.svelte';
import { EventListeners, setTransport } from '../platform/transport';
import { createVideoEntry, type VideoEntry } from '../workspace/video-entry';
import { exposeToTest, pageBridge } from './page-bridge';
import PlayerHarness from './PlayerHarness.svelte';

/** What the host component exports. */
interface Harness {
  open(entry: VideoEntry, blurhash: string | null): void;
  close(): void;
  controller(): PlayerController | null;
}

// The page's own transport mirrors every native event as this DOM event.
const listeners = new EventListeners();
window.addEventListener('velmarinth-native-event', (event) => {
  const { name, payload } = (event as CustomEvent<{ name: string; payload: unknown }>).detail;
  for (const listener of listeners.handlers(name)) listener(payload);
});

const bridge = pageBridge();

setTransport({
  call: bridge.call,
  listen: (event, listener) => listeners.add(event, listener),
  convertFileSrc: (path) => path,
  productServer: () => bridge.globals.productServer,
});

const consoleLines: string[] = [];
const original = console.error.bind(console);
console.error = (...parts: unknown[]) => {
  consoleLines.push(parts.map(String).join(' '));
  original(...parts);
};

const entry = (path: string): VideoEntry => createVideoEntry(path.slice(path.lastIndexOf('/') + 1), path);

const api = (harness: Harness) => ({
  /** Opens the player on a clip; answers whether the loading cover showed the blurhash at once. */
  open(path: string, blurhash: string | null = null) {
    harness.open(entry(path), blurhash);
    flushSync();
    return document.querySelector('[data-player-loading] img') !== null;
  },
  close() {
    harness.close();
    flushSync();
  },
  /** Closes and opens again in one turn of the page. */
  reopen(path: string) {
    harness.close();
    flushSync();
    harness.open(entry(path), null);
    flushSync();
  },
  state(): PlayerState | null {
    const controller = harness.controller();
    return controller ? (JSON.parse(JSON.stringify(controller.s)) as PlayerState) : null;
  },
  settings(values: Partial<typeof appSettings>) {
    Object.assign(appSettings, values);
  },
  rect(selector: string) {
    const element = document.querySelector(selector);
    if (!element) return null;
    const { left, top, right, bottom, width, height } = element.getBoundingClientRect();
    return { left, top, right, bottom, width, height };
  },
  texts(selector: string) {
    return Array.from(document.querySelectorAll(selector)).map((e) => e.textContent?.trim() ?? '');
  },
  html(selector: string) {
    return document.querySelector(selector)?.innerHTML ?? null;
  },
  takeConsole: () => consoleLines.splice(0),
  /** From now on Enter opens the next of these clips while the player is closed, as the folder view's Enter does. */
  openOnEnter(paths: string[]) {
    const queue = [...paths];
    window.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' || harness.controller() !== null) return;
      const path = queue.shift();
      if (path !== undefined) harness.open(entry(path), null);
    });
  },
});

// Mounted from a timer, not inside WebDriver's script: work that the page
// schedules during such a script is not run until a later checkpoint.
setTimeout(() => {
  // Replaces the program's workspace under the title bar.
  const main = document.querySelector('main');
  if (!main) throw new Error('the page has no workspace area');
  for (const child of Array.from(main.children)) (child as HTMLElement).style.display = 'none';
  const target = document.createElement('div');
  target.className = 'h-full';
  main.append(target);
  exposeToTest('__playerTest', api(mount(PlayerHarness, { target }) as Harness));
}, 0);
