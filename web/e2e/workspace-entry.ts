// Injected into the running page by the workspace end-to-end tests: a
// workspace and the per-folder media work on the program's real bridge, with
// counts of the commands they send and of the watcher events they receive.
import { appendActivity, syncFolderIndex } from '../folder-data';
import { FolderMedia } from '../media/folder-media.svelte';
import { warmUpMediaEngine } from '../media/engine-warm-up';
import { grabThumbnail, hashString } from '../media/thumbnails';
import { mediaBaseFor, mediaUrl } from '../platform/media-url';
import { setTransport } from '../platform/transport';
import { Workspace } from '../workspace/workspace.svelte';
import { listFolderEntries } from '../workspace/folder-listing';
import { updateEntries } from '../workspace/video-entry';
import { readDir } from '../platform/fs';
import { exposeToTest, pageBridge } from './page-bridge';
import { captureConsole } from './page-console';

const bridge = pageBridge();
const globals = bridge.globals;

// As the page's own transport has them (importing it would install a second one).
const NATIVE_EVENT = 'velmarinth-native-event';

const sent: { cmd: string; args: Record<string, unknown> }[] = [];
const watchBatches: { kind: string; paths: string[] }[][] = [];

setTransport({
  async call(cmd, args) {
    sent.push({ cmd, args });
    return bridge.call(cmd, args);
  },
  listen(event, listener) {
    const relay = (e: Event) => {
      const { name, payload } = (e as CustomEvent<{ name: string; payload: unknown }>).detail;
      if (name === event) listener(payload);
    };
    window.addEventListener(NATIVE_EVENT, relay);
    return () => window.removeEventListener(NATIVE_EVENT, relay);
  },
  convertFileSrc: (path) => mediaUrl(mediaBaseFor(globals.mediaBases ?? [], globals.mediaBase, path), path),
  productServer: () => globals.productServer,
});

window.addEventListener(NATIVE_EVENT, (e) => {
  const { name, payload } = (e as CustomEvent<{ name: string; payload: { events: never[] } }>).detail;
  if (name === 'fs-watch') watchBatches.push(payload.events);
});

const takeConsole = captureConsole();

let workspace = new Workspace();
let grabs = 0;
/** How long each grab took, in the order they ended. */
let grabTimes: number[] = [];
const media = new Map<string, FolderMedia>();

const tabOf = (path: string) => {
  const tab = workspace.tabFor(path);
  if (!tab) throw new Error(`no tab for ${path}`);
  return tab;
};
const mediaOf = (path: string) => {
  let found = media.get(path);
  if (!found) {
    found = new FolderMedia({
      folderPath: () => path,
      videos: () => tabOf(path).videos,
      updateVideos: (updates) => {
        const tab = tabOf(path);
        tab.videos = updateEntries(tab.videos, updates);
      },
      grab: async (...args) => {
        grabs++;
        const start = performance.now();
        try {
          return await grabThumbnail(...args);
        } finally {
          grabTimes.push(performance.now() - start);
        }
      },
    });
    media.set(path, found);
  }
  return found;
};

const api = {
  recognised: () => [...workspace.recognisedExtensions].sort(),
  fresh: () => {
    workspace.destroy();
    workspace = new Workspace();
    media.clear();
  },
  open: (path: string) => workspace.openFolder(path),
  tab: (path: string) => {
    const tab = tabOf(path);
    return {
      scanning: tab.scanning,
      folders: [...tab.folders],
      derur: JSON.parse(JSON.stringify(tab.derur)) as unknown,
      videos: tab.videos.map((v) => ({ ...v })),
    };
  },
  sentCount: (cmd: string, path?: string) =>
    sent.filter(
      (s) =>
        s.cmd === cmd &&
        (path === undefined || s.args.path === path || (s.args.paths as string[] | undefined)?.[0] === path),
    ).length,
  watchBatches: () => watchBatches,
  ownWrites: async (path: string) => {
    await syncFolderIndex(path, { totalVideos: 1, totalFolders: 1 }, { force: true });
    appendActivity(path, { action: 'rename', object: 'x.mp4', message: 'Renamed y.mp4 to x.mp4' });
  },
  thumbnails: async (path: string) => {
    const folderMedia = mediaOf(path);
    await Promise.all(tabOf(path).videos.map((entry) => folderMedia.generateEntryThumbnail(entry)));
    return {
      grabs,
      failed: [...folderMedia.failedThumbnails],
      thumbs: Object.fromEntries(tabOf(path).videos.map((v) => [v.name, v.thumb])),
      blurhashes: Object.fromEntries(tabOf(path).videos.map((v) => [v.name, v.blurhash])),
    };
  },
  mediaInfo: async (path: string) => {
    const folderMedia = mediaOf(path);
    await folderMedia.statFolderEntries();
    await folderMedia.probeMissingDurations();
    return tabOf(path).videos.map((v) => ({
      name: v.name,
      size: v.size,
      duration: v.duration,
      width: v.width,
      height: v.height,
    }));
  },
  hashString,
  takeConsole,
  warmUp: () => warmUpMediaEngine(),

  // Benchmarks: each starts from a new workspace and times only its step, in the page.
  timeOpen: async (path: string) => {
    api.fresh();
    const start = performance.now();
    const opened = await workspace.openFolder(path);
    const ms = performance.now() - start;
    const tab = tabOf(path);
    return { ms, opened, videos: tab.videos.length, indexed: tab.derur !== null };
  },
  timeListing: async (path: string) => {
    const start = performance.now();
    const entries = await readDir(path);
    const listed = performance.now();
    listFolderEntries(path, entries, workspace.isClipName);
    return { listing: listed - start, clips: performance.now() - listed };
  },
  timeProbe: async (path: string) => {
    api.fresh();
    await workspace.openFolder(path);
    const start = performance.now();
    await mediaOf(path).probeMissingDurations();
    const ms = performance.now() - start;
    return { ms, withDuration: tabOf(path).videos.filter((v) => v.duration !== null).length };
  },
  timeThumbnails: async (path: string) => {
    api.fresh();
    await workspace.openFolder(path);
    const before = grabs;
    grabTimes = [];
    const start = performance.now();
    const folderMedia = mediaOf(path);
    await Promise.all(tabOf(path).videos.map((entry) => folderMedia.generateEntryThumbnail(entry)));
    const ms = performance.now() - start;
    return {
      ms,
      grabs: grabs - before,
      grabTimes,
      thumbs: tabOf(path).videos.filter((v) => v.thumb !== null).length,
    };
  },
};

exposeToTest('__workspaceTest', api);
