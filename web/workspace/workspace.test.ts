import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryFs } from '../folder-data/memory-fs.test-support';
import type { FakeBridge } from '../platform/fake';
import { packDirListing, type WatchEvent } from '../platform/fs';
import type { Workspace as WorkspaceClass, WorkspaceOptions } from './workspace.svelte';

const toast = vi.hoisted(() => ({ warning: vi.fn(), success: vi.fn(), info: vi.fn() }));
vi.mock('svelte-sonner', () => ({ toast }));

const clips = '/home/ana/Clips';
const cache = '/cache/org.velmarinth.app';
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
async function until(condition: () => boolean) {
  for (let i = 0; i < 200 && !condition(); i++) await settle();
  expect(condition()).toBe(true);
}

let bridge: FakeBridge;
let disk: MemoryFs;
let stores: Map<string, Record<string, unknown>>;
let errors: ReturnType<typeof vi.spyOn>;
let Workspace: typeof WorkspaceClass;
/** Watches by rid: the watched path, and whether it was stopped. */
let watches: Map<number, { path: string; closed: boolean }>;

function fakeStores(failSaveOf?: string) {
  const byRid = new Map<number, string>();
  bridge
    .handle('plugin:store|load', ({ path }) => {
      byRid.set(byRid.size + 1, path);
      if (!stores.has(path)) stores.set(path, {});
      return byRid.size;
    })
    .handle('plugin:store|get', ({ rid, key }) => {
      const data = stores.get(byRid.get(rid)!)!;
      return { exists: key in data, value: data[key] ?? null };
    })
    .handle('plugin:store|set', ({ rid, key, value }) => void (stores.get(byRid.get(rid)!)![key] = value))
    .handle('plugin:store|save', ({ rid }) => {
      if (byRid.get(rid) === failSaveOf) throw 'Permission denied (os error 13)';
    });
}

// Transforms the modules once; every test then evaluates them anew.
beforeAll(async () => {
  await import('./workspace.svelte');
  await import('../media/thumbnails');
}, 60_000);

beforeEach(async () => {
  // A fresh page: new module state, and a bridge installed in the new modules.
  vi.resetModules();
  bridge = (await import('../platform/fake')).installFakeBridge();
  disk = new MemoryFs(bridge).addDir(clips).addDir(cache);
  stores = new Map();
  watches = new Map();
  fakeStores();
  bridge
    .handle('plugin:path|resolve_directory', ({ directory }) => (directory === 'home' ? '/home/ana' : cache))
    .handle('plugin:path|join', ({ paths }) => paths.join('/'))
    .handle('plugin:fs|watch', ({ paths }) => {
      watches.set(watches.size + 1, { path: paths[0]!, closed: false });
      return watches.size;
    })
    .handle('plugin:resources|close', ({ rid }) => {
      const watch = watches.get(rid);
      if (watch) watch.closed = true;
    });
  errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  toast.warning.mockClear();
  ({ Workspace } = await import('./workspace.svelte'));
  const settings = await import('../shell/settings/settings.svelte');
  await settings.loadSettings();
});

afterEach(() => vi.restoreAllMocks());

const mp4 = (type: string) => type.startsWith('video/mp4');
const make = (options: WorkspaceOptions = {}) => new Workspace({ typeTest: mp4, ...options });
const emit = (rid: number, events: WatchEvent[]) => bridge.emit('fs-watch', { rid, events });
const names = (workspace: WorkspaceClass, path = clips) => workspace.tabFor(path)?.videos.map((v) => v.name);
const listings = (path = clips) =>
  bridge.callsTo('plugin:fs|read_dir').filter((c) => c.args.path === path).length;

describe('openFolder', () => {
  it('lists, indexes, remembers and watches a folder in a new selected tab', async () => {
    disk
      .setFile(`${clips}/b.mp4`, 'x')
      .setFile(`${clips}/a.txt`, 'x')
      .setFile(`${clips}/.velmarinth.log`, '');
    disk.addDir(`${clips}/Keep`);
    const workspace = make();
    expect(await workspace.openFolder(`${clips}/`)).toBe(true);

    const tab = workspace.tabFor(`${clips}/`)!;
    expect(workspace.selected).toBe(`${clips}/`);
    expect(tab).toMatchObject({ label: 'Clips', scanning: false, folders: [`${clips}/Keep`] });
    expect(tab.videos.map((v) => v.path)).toEqual([`${clips}/b.mp4`]);
    expect(tab.derur).toMatchObject({ totalVideos: 1, totalFolders: 1, version: 1 });
    expect(JSON.parse(disk.text(`${clips}/.velmarinth.derur`)!)).toEqual(tab.derur);
    expect(stores.get('userData.json')).toEqual({ recentPaths: [`${clips}/`] });
    expect(stores.get('settings.json')?.lastFolder).toBe(`${clips}/`);
    expect(workspace.recents).toEqual([`${clips}/`]);
    await until(() => watches.size === 1);
    expect(watches.get(1)).toEqual({ path: `${clips}/`, closed: false });
  });

  it('gives one tab for two opens of one path at the same time, and selects it on a later open', async () => {
    const workspace = make();
    const [first, second] = await Promise.all([workspace.openFolder(clips), workspace.openFolder(clips)]);
    expect([first, second]).toEqual([true, true]);
    expect(workspace.tabs).toHaveLength(1);
    expect(bridge.callsTo('plugin:fs|watch')).toHaveLength(1);

    await settle();
    const before = listings();
    workspace.selected = 'home';
    expect(await workspace.openFolder(clips)).toBe(true);
    expect(workspace.selected).toBe(clips);
    expect(listings()).toBe(before);
    expect(await workspace.openFolder(`${clips}/`)).toBe(true);
    expect(workspace.tabs.map((t) => t.path)).toEqual([clips, `${clips}/`]);
  });

  it('takes the failure path for a folder that cannot be listed or a path that is not absolute', async () => {
    stores.set('userData.json', { recentPaths: ['/gone', 'relative/x', clips] });
    const workspace = make();
    expect(await workspace.openFolder('/gone')).toBe(false);
    expect(await workspace.openFolder('relative/x')).toBe(false);
    expect(workspace.tabs).toHaveLength(0);
    expect(workspace.recents).toEqual([clips]);
    expect(stores.get('userData.json')).toEqual({ recentPaths: [clips] });
    expect(errors.mock.calls.map((c) => c[0])).toEqual(['Failed to read folder:', 'Failed to read folder:']);
    expect(bridge.callsTo('plugin:fs|read_dir').map((c) => c.args.path)).not.toContain('relative/x');
    await settle();
    expect([...watches.values()].every((w) => w.closed)).toBe(true);
  });

  it('opens the picked folder, and keeps a picked folder that fails in the recents', async () => {
    let answer: string | null = null;
    bridge.handle('plugin:dialog|open', () => answer);
    await (await import('../shell/settings/settings.svelte')).setLastFolder('/home/ana');
    stores.set('userData.json', { recentPaths: ['/gone'] });
    const workspace = make();
    expect(await workspace.openFolder()).toBe(false);
    expect(bridge.callsTo('plugin:dialog|open')[0]?.args).toEqual({
      directory: true,
      multiple: false,
      defaultPath: '/home/ana',
    });
    answer = '/gone';
    expect(await workspace.openFolder()).toBe(false);
    expect(stores.get('userData.json')).toEqual({ recentPaths: ['/gone'] });
    answer = clips;
    expect(await workspace.openFolder()).toBe(true);
    expect(workspace.selected).toBe(clips);
  });

  it('answers false, with the error on the console, when the picker fails', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.handle('plugin:dialog|open', () => {
      throw 'no portal';
    });
    const workspace = make();
    expect(await workspace.openFolder()).toBe(false);
    expect(logged).toHaveBeenCalledWith('Failed to pick folder:', 'no portal');
    expect(workspace.tabs).toEqual([]);
    logged.mockRestore();
  });

  it('opens the folder when userData.json cannot be written', async () => {
    fakeStores('userData.json');
    const workspace = make();
    expect(await workspace.openFolder(clips)).toBe(true);
    expect(workspace.tabs).toHaveLength(1);
    expect(errors).toHaveBeenCalledWith(
      'Failed to update recent locations:',
      'Permission denied (os error 13)',
    );
  });

  it('shows the unsaved index record of a read-only folder and warns once per folder', async () => {
    disk.setFile(`${clips}/a.mp4`, 'x');
    disk.readOnly.add(clips);
    const workspace = make();
    await workspace.openFolder(clips);
    expect(workspace.tabFor(clips)?.derur).toMatchObject({ totalVideos: 1, totalFolders: 0 });
    expect(disk.text(`${clips}/.velmarinth.derur`)).toBeUndefined();
    await workspace.refreshFolder(clips);
    await workspace.openFolder(`${clips}/`);
    disk.addLink('/home/ana/to-clips', clips);
    await workspace.openFolder('/home/ana/to-clips');
    expect(workspace.tabFor('/home/ana/to-clips')?.derur).toMatchObject({ totalVideos: 1 });
    expect(toast.warning.mock.calls).toEqual([
      ["Couldn't write the folder's index file; changes last until the program closes."],
    ]);
  });

  it("copies the folder's stored blurhashes onto its clips", async () => {
    disk.setFile(`${clips}/a.mp4`, 'x').setFile(`${clips}/b.mp4`, 'x');
    const { hashString } = await import('../media/thumbnails');
    disk.setFile(
      `${cache}/video-thumbs/manifest-${hashString(clips)}.json`,
      '{"a.mp4":"LKO2?U%2Tw=w]~RBVZRi};RPxuwH","b.mp4":""}',
    );
    const workspace = make();
    await workspace.openFolder(clips);
    expect(workspace.tabFor(clips)?.videos.map((v) => v.blurhash)).toEqual([
      'LKO2?U%2Tw=w]~RBVZRi};RPxuwH',
      null,
    ]);
  });
});

describe('watching', () => {
  async function openWatched() {
    disk.setFile(`${clips}/a.mp4`, 'x').setFile(`${clips}/b.mp4`, 'x');
    const workspace = make();
    await workspace.openFolder(clips);
    await until(() => watches.size === 1);
    return workspace;
  }

  it('appends a created clip, drops a deleted one and ignores dot-files and accesses', async () => {
    const workspace = await openWatched();
    disk.setFile(`${clips}/new.mp4`, 'x');
    disk.files.delete(`${clips}/a.mp4`);
    emit(1, [{ kind: 'create', paths: [`${clips}/new.mp4`] }]);
    await until(() => names(workspace)?.join() === 'b.mp4,new.mp4');

    const before = listings();
    emit(1, [
      { kind: 'modify', paths: [`${clips}/.velmarinth.derur`] },
      { kind: 'rename', paths: [`${clips}/..velmarinth.derur.tmp-1`, `${clips}/.velmarinth.derur`] },
      { kind: 'access', paths: [`${clips}/b.mp4`] },
      { kind: 'other', paths: [] },
    ]);
    await settle();
    expect(listings()).toBe(before);
  });

  it('runs exactly one more pass for any number of events during a pass', async () => {
    const workspace = await openWatched();
    const release = disk.hold('read_dir', clips);
    const before = listings();
    emit(1, [{ kind: 'create', paths: [`${clips}/c.mp4`] }]);
    await until(() => listings() === before + 1);
    for (let i = 0; i < 5; i++) emit(1, [{ kind: 'modify', paths: [`${clips}/x${i}.mp4`] }]);
    disk.setFile(`${clips}/c.mp4`, 'x');
    release();
    await until(() => names(workspace)?.includes('c.mp4') === true);
    await settle();
    expect(listings()).toBe(before + 2);
  });

  it('keeps the moves the page made while a pass listed the folder', async () => {
    disk.setFile(`${clips}/c.mp4`, 'x');
    const workspace = await openWatched();
    const tab = workspace.tabFor(clips)!;
    // A pass reads the folder before the page's moves and answers after them.
    let answer: (() => void) | null = null;
    bridge.handle('plugin:fs|read_dir', async ({ path }) => {
      const entries = disk.list(path).map((p) => ({
        name: p.slice(path.length + 1),
        isFile: true,
        isDirectory: false,
        isSymlink: false,
      }));
      await new Promise<void>((resolve) => (answer = resolve));
      return packDirListing(entries);
    });
    emit(1, [{ kind: 'modify', paths: [`${clips}/b.mp4`] }]);
    await until(() => answer !== null);
    // Meanwhile a.mp4 is rejected, c.mp4 renamed to d.mp4, and an earlier reject of r.mp4 undone.
    disk.files.delete(`${clips}/a.mp4`);
    disk.files.delete(`${clips}/c.mp4`);
    disk.setFile(`${clips}/d.mp4`, 'x').setFile(`${clips}/r.mp4`, 'x');
    const entry = (name: string) => ({ ...tab.videos[0]!, name, path: `${clips}/${name}` });
    tab.videos = [
      entry('r.mp4'),
      ...tab.videos.filter((v) => v.name !== 'a.mp4').map((v) => (v.name === 'c.mp4' ? entry('d.mp4') : v)),
    ];
    const byPage = names(workspace);
    expect([...byPage!].sort()).toEqual(['b.mp4', 'd.mp4', 'r.mp4']);
    answer!();
    await settle();
    await settle();
    expect(names(workspace)).toEqual(byPage);
  });

  it('keeps a change that arrives while the tab is listed and syncs it when the listing ends', async () => {
    const workspace = await openWatched();
    const release = disk.hold('read_dir', clips);
    const refresh = workspace.refreshFolder(clips);
    await until(() => workspace.tabFor(clips)?.scanning === true);
    emit(1, [{ kind: 'create', paths: [`${clips}/late.mp4`] }]);
    await settle();
    disk.setFile(`${clips}/late.mp4`, 'x'); // written after the refresh listed the folder
    release();
    await refresh;
    await until(() => names(workspace)?.includes('late.mp4') === true);
  });

  it('sees a change made while the folder is first listed', async () => {
    disk.setFile(`${clips}/a.mp4`, 'x');
    let listed = 0;
    let finishFirstListing!: () => void;
    bridge.handle('plugin:fs|read_dir', async () => {
      const entries = disk.list(clips).map((path) => ({
        name: path.slice(clips.length + 1),
        isFile: true,
        isDirectory: false,
        isSymlink: false,
      }));
      if (++listed === 1) await new Promise<void>((resolve) => (finishFirstListing = resolve));
      return packDirListing(entries);
    });
    const workspace = make();
    const opened = workspace.openFolder(clips);
    await until(() => watches.size === 1 && listed === 1);
    disk.setFile(`${clips}/b.mp4`, 'x'); // after the listing read the folder
    emit(1, [{ kind: 'create', paths: [`${clips}/b.mp4`] }]);
    finishFirstListing();
    await opened;
    await until(() => names(workspace)?.join() === 'a.mp4,b.mp4');
  });

  it('stops a watch whose tab closed before it started, and every watch when the page goes', async () => {
    let startWatch!: () => void;
    bridge.handle('plugin:fs|watch', async ({ paths }) => {
      await new Promise<void>((resolve) => (startWatch = resolve));
      watches.set(watches.size + 1, { path: paths[0]!, closed: false });
      return watches.size;
    });
    const workspace = make();
    await workspace.openFolder(clips);
    workspace.closeFolderTab(clips);
    startWatch();
    await until(() => watches.get(1)?.closed === true);

    bridge.handle('plugin:fs|watch', ({ paths }) => {
      watches.set(watches.size + 1, { path: paths[0]!, closed: false });
      return watches.size;
    });
    disk.addDir('/other');
    await workspace.openFolder(clips);
    await workspace.openFolder('/other');
    await until(() => watches.size === 3);
    workspace.destroy();
    expect([...watches.values()].map((w) => w.closed)).toEqual([true, true, true]);
  });

  it('opens a folder again whose tab was closed while it was still being indexed', async () => {
    disk.setFile(`${clips}/a.mp4`, 'x');
    const workspace = make();
    const release = disk.hold('exists', `${clips}/.velmarinth.derur`);
    const first = workspace.openFolder(clips);
    await until(() => workspace.tabFor(clips)?.scanning === false);
    workspace.closeFolderTab(clips);
    expect(workspace.selected).toBe('home');

    const second = workspace.openFolder(clips);
    release();
    expect(await second).toBe(true);
    expect(await first).toBe(true);
    expect(workspace.tabs.map((t) => t.path)).toEqual([clips]);
    expect(workspace.selected).toBe(clips);
    expect(names(workspace)).toEqual(['a.mp4']);
    await until(() => [...watches.values()].filter((w) => !w.closed).length === 1);
  });
});

describe('tabs', () => {
  it('selects the last remaining tab when the selected one closes, and home after the last', async () => {
    for (const name of ['a', 'b', 'c']) disk.addDir(`/f/${name}`);
    const workspace = make();
    for (const name of ['a', 'b', 'c']) await workspace.openFolder(`/f/${name}`);
    workspace.selected = '/f/b';
    workspace.closeFolderTab('/f/b');
    expect(workspace.selected).toBe('/f/c');
    workspace.closeFolderTab('/f/a');
    expect(workspace.selected).toBe('/f/c');
    workspace.closeFolderTab('/f/c');
    expect(workspace.selected).toBe('home');
  });

  it('refreshes in listing order and rewrites the index even when nothing changed', async () => {
    disk.setFile(`${clips}/b.mp4`, 'x');
    const workspace = make();
    await workspace.openFolder(clips);
    const entry = workspace.tabFor(clips)!.videos[0]!;
    entry.duration = 3;
    disk.setFile(`${clips}/a.mp4`, 'x');
    const writes = bridge.callsTo('plugin:fs|write_text_file').length;
    await workspace.refreshFolder(clips);
    expect(names(workspace)).toEqual(['b.mp4', 'a.mp4']);
    expect(workspace.tabFor(clips)!.videos[0]!.duration).toBe(3);
    expect(bridge.callsTo('plugin:fs|write_text_file').length).toBe(writes + 1);
  });
});

describe('recent locations', () => {
  it('counts the clips of each recent folder once, null when it cannot be listed', async () => {
    disk.setFile(`${clips}/a.mp4`, 'x').setFile(`${clips}/b.txt`, 'x');
    stores.set('userData.json', { recentPaths: [clips, '/gone'] });
    const workspace = make();
    await workspace.loadRecents();
    await until(() => workspace.recentCounts.size === 2);
    expect(Object.fromEntries(workspace.recentCounts)).toEqual({ [clips]: 1, '/gone': null });
    await workspace.openFolder(clips);
    expect(listings()).toBe(2);
  });

  it('opens a pasted "~" path and a file URI as absolute paths', async () => {
    disk.addDir('/home/ana/My Clips');
    const workspace = make();
    expect(await workspace.openPastedPath('  ~/Clips  ')).toBe(true);
    expect(await workspace.openPastedPath('file:///home/ana/My%20Clips')).toBe(true);
    expect(workspace.tabs.map((t) => t.path)).toEqual([clips, '/home/ana/My Clips']);
    expect(workspace.recents).toEqual(['/home/ana/My Clips', clips]);
  });
});
