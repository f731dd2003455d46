// The folder view's state with the fake bridge: the player seam, the shown
// list, the keys, and the upkeep that follows the folder (statistics, index
// counts, duration probing).
import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryFs } from '../folder-data/memory-fs.test-support';
import { installFakeBridge, type FakeBridge } from '../platform/fake';
import { FolderViewState, renameBaseName, type FolderViewSource } from './folder-view.svelte';
import { sortVideos } from './sort-videos';
import { createVideoEntry, type VideoEntry } from './video-entry';

// The table's sorts, counted (each sorts as it would).
vi.mock('./sort-videos', async (original) => {
  const actual = await original<typeof import('./sort-videos')>();
  return { ...actual, sortVideos: vi.fn(actual.sortVideos) };
});

// Thumbnail grabs are recorded and held until a test lets them finish.
const grabs = vi.hoisted(() => ({
  started: [] as string[],
  stopped: [] as string[],
  release: [] as (() => void)[],
}));
vi.mock('../media/thumbnails', async (original) => ({
  ...(await original<typeof import('../media/thumbnails')>()),
  findThumbnail: async () => null,
  saveThumbnail: async (path: string) => `/cache/${path}.jpg`,
  grabThumbnail: (
    ...[path, , , , , signal]: Parameters<typeof import('../media/thumbnails').grabThumbnail>
  ) => {
    grabs.started.push(path);
    return new Promise((resolve, reject) => {
      grabs.release.push(() => resolve({ blob: new Blob() }));
      signal?.addEventListener('abort', () => {
        grabs.stopped.push(path);
        reject(signal.reason);
      });
    });
  },
}));

let fake: FakeBridge;
let memory: MemoryFs;
let statAnswers: { name: string; size: number }[];

beforeEach(() => {
  grabs.started.length = 0;
  grabs.stopped.length = 0;
  grabs.release.length = 0;
  fake = installFakeBridge();
  memory = new MemoryFs(fake).addDir('/f');
  statAnswers = [];
  fake.handle('stat_dir', () =>
    statAnswers.map(({ name, size }) => ({
      name,
      size,
      modified: 1_700_000_000_000,
      created: null,
      readonly: false,
    })),
  );
  fake.handle('probe_media', ({ path }) => ({
    duration: path.endsWith('slow.mp4') ? 50 : 10,
    width: 640,
    height: 360,
    bitrate: null,
  }));
});

const clips = (...names: string[]) => names.map((name) => createVideoEntry(name, `/f/${name}`));

let stops: (() => void)[] = [];
afterEach(() => {
  for (const stop of stops) stop();
  stops = [];
});

function mount(videos: VideoEntry[], extra: Partial<FolderViewSource> = {}, holdUntilPainted = false) {
  const source: { -readonly [K in keyof FolderViewSource]: FolderViewSource[K] } = $state({
    folderPath: '/f',
    scanning: false,
    videos,
    folders: [],
    derur: null,
    ...extra,
  });
  const centred: number[] = [];
  const tableRows: number[] = [];
  let view!: FolderViewState;
  stops.push(
    $effect.root(() => {
      view = new FolderViewState(source);
      if (holdUntilPainted) stops.push(view.holdUpkeepUntilPainted());
      view.list = {
        centreGridRow: (row) => centred.push(row),
        showTableRow: (index) => tableRows.push(index),
        focusList: () => undefined,
        focusSearch: () => undefined,
        scrollToTop: () => undefined,
      };
      view.startUpkeep();
    }),
  );
  flushSync();
  return { view, source, centred, tableRows };
}

const names = (list: readonly VideoEntry[]) => list.map((entry) => entry.name);
const settle = () => vi.waitFor(() => undefined);

describe('the player seam', () => {
  it('opens the player on a listed clip with its index in the unfiltered list', () => {
    const { view } = mount(clips('a.mp3', 'b.mp4', 'c.mp4'));
    const c = view.shownVideos[1]!;
    view.openPlayer(c);
    expect(view.playerVideo?.path).toBe('/f/c.mp4');
    expect(view.playerIndex).toBe(2);
    expect(view.playerOpen).toBe(true);
    // A clip that is no longer listed opens nothing.
    view.closePlayer();
    view.openPlayer(createVideoEntry('gone.mp4', '/f/gone.mp4'));
    expect(view.playerOpen).toBe(false);
  });

  it('shows what arrives for the clip in the player, and keeps it once the clip leaves the list', async () => {
    const { view } = mount(clips('a.mp4', 'b.mp4'));
    view.openPlayer(view.videos[1]!);
    await view.media.probeVideoEntry(view.videos[1]);
    expect(view.playerVideo).toBe(view.videos[1]);
    expect(view.playerVideo).toMatchObject({ path: '/f/b.mp4', duration: 10, width: 640, height: 360 });
    view.removeVideoFromList(view.playerVideo!);
    expect(view.videos.map((entry) => entry.path)).toEqual(['/f/a.mp4']);
    expect(view.playerVideo).toMatchObject({ path: '/f/b.mp4', duration: 10 });
  });

  it('lets the selection follow the player and centres the last clip played on close', () => {
    const { view, centred } = mount(clips('a.mp4', 'b.mp4', 'c.mp4', 'd.mp4', 'e.mp4', 'f.mp4', 'g.mp4'));
    view.gridColumnCount = 3;
    view.sortingSession = true;
    view.openPlayer(view.videos[6]!);
    flushSync();
    expect(view.selectedPath).toBe('/f/g.mp4');
    // While the player is open the keys select nothing.
    view.handleListKey('Home');
    expect(view.selectedPath).toBe('/f/g.mp4');
    view.closePlayer();
    expect(view.playerOpen).toBe(false);
    expect(view.sortingSession).toBe(false);
    expect(centred.at(-1)).toBe(2);
  });

  it('answers the next clip from the shown ones, never the one playing while others are shown', async () => {
    const { view } = mount(clips('a.mp4', 'b.mp4', 'song.mp3'));
    view.openPlayer(view.videos[0]!);
    for (let i = 0; i < 20; i++) expect((await view.requestNext())?.video.path).toBe('/f/b.mp4');
    view.search.setText('a.mp4');
    view.search.applyNow();
    expect((await view.requestNext())?.video.path).toBe('/f/a.mp4');
    view.search.setText('zzz');
    view.search.applyNow();
    expect(await view.requestNext()).toBeNull();
  });

  it('removes a moved clip by path and clears its selection', () => {
    const { view, source } = mount(clips('a.mp4', 'b.mp4'));
    view.selectPath('/f/a.mp4');
    const before = source.videos;
    view.removeVideoFromList(createVideoEntry('a.mp4', '/f/a.mp4'));
    expect(names(source.videos)).toEqual(['b.mp4']);
    expect(source.videos).not.toBe(before);
    expect(view.selectedPath).toBeNull();
  });

  it('restores a copy under the restored path at its place, once', () => {
    const { view, source } = mount(clips('a.mp4', 'b.mp4'));
    const moved = createVideoEntry('x.mp4', '/f/reject/x.mp4');
    moved.duration = 3;
    view.restoreVideoToList(1, moved, '/f/x.mp4');
    expect(source.videos.map((v) => v.path)).toEqual(['/f/a.mp4', '/f/x.mp4', '/f/b.mp4']);
    expect(source.videos[1]!.duration).toBe(3);
    expect(moved.path).toBe('/f/reject/x.mp4');
    // Already listed (the watcher was first): nothing; past the end: appended.
    view.restoreVideoToList(0, moved, '/f/x.mp4');
    view.restoreVideoToList(99, createVideoEntry('y.mp4', '/old/y.mp4'), '/f/y.mp4');
    expect(source.videos.map((v) => v.path)).toEqual(['/f/a.mp4', '/f/x.mp4', '/f/b.mp4', '/f/y.mp4']);
  });

  it('opens the rename dialog on the base name of the clip in the player only', () => {
    const { view } = mount(clips('a.b.mp4'));
    view.openRenameDialog();
    expect(view.renameDialog.open).toBe(false);
    view.renameDialog.error = 'old error';
    view.openPlayer(view.videos[0]!);
    view.openRenameDialog();
    expect(view.renameDialog).toEqual({ open: true, text: 'a.b', error: '' });
  });

  it.each([
    ['a.b.mp4', 'a.b'],
    ['noext', 'noext'],
    ['.hidden', '.hidden'],
  ])('the base name of %s is %s', (name, base) => expect(renameBaseName(name)).toBe(base));
});

describe('the shown list', () => {
  it('hides mp3 and m4a at first and sorts only the table', () => {
    const { view } = mount(clips('b 10.mp4', 'song.mp3', 'b 9.mp4', 'voice.m4a', 'a.mkv'));
    expect(names(view.shownVideos)).toEqual(['b 10.mp4', 'b 9.mp4', 'a.mkv']);
    expect(view.count).toBe('3 of 5');
    view.cycleTableSort('name');
    expect(names(view.shownVideos)).toEqual(['b 10.mp4', 'b 9.mp4', 'a.mkv']);
    view.setViewMode('table');
    expect(names(view.shownVideos)).toEqual(['a.mkv', 'b 9.mp4', 'b 10.mp4']);
    view.setViewMode('');
    expect(view.viewMode).toBe('table');
    view.toggleExtension('mp3');
    expect(names(view.shownVideos)).toEqual(['a.mkv', 'b 9.mp4', 'b 10.mp4', 'song.mp3']);
  });

  it('keeps the order of a sort by name while updates only fill in what was gathered', async () => {
    const { source, view } = mount(clips('b 10.mp4', 'c.mp4', 'b 9.mp4', 'a.mkv'));
    view.setViewMode('table');
    view.cycleTableSort('name');
    flushSync();
    expect(names(view.shownVideos)).toEqual(['a.mkv', 'b 9.mp4', 'b 10.mp4', 'c.mp4']);
    // A probe's or a thumbnail's answer brings new copies of the same clips:
    // they are shown in the order already found, without sorting every name again.
    vi.mocked(sortVideos).mockClear();
    await view.updateVideos(new Map([['/f/b 9.mp4', { duration: 3 }]]));
    flushSync();
    expect(names(view.shownVideos)).toEqual(['a.mkv', 'b 9.mp4', 'b 10.mp4', 'c.mp4']);
    expect(view.shownVideos[1]!.duration).toBe(3);
    expect(vi.mocked(sortVideos)).not.toHaveBeenCalled();
    // The other direction, a search, and a clip gone and one added are sorted anew.
    view.cycleTableSort('name');
    flushSync();
    expect(names(view.shownVideos)).toEqual(['c.mp4', 'b 10.mp4', 'b 9.mp4', 'a.mkv']);
    view.search.setText('b');
    view.search.applyNow();
    flushSync();
    expect(names(view.shownVideos)).toEqual(['b 10.mp4', 'b 9.mp4']);
    view.search.clear();
    source.videos = [...source.videos.filter((entry) => entry.name !== 'c.mp4'), ...clips('b 1.mp4')];
    flushSync();
    expect(names(view.shownVideos)).toEqual(['b 10.mp4', 'b 9.mp4', 'b 1.mp4', 'a.mkv']);
    // Sorted by size, an update of the sizes sorts again.
    view.cycleTableSort('size');
    await view.updateVideos(
      new Map([
        ['/f/b 1.mp4', { size: 5 }],
        ['/f/a.mkv', { size: 1 }],
      ]),
    );
    flushSync();
    expect(names(view.shownVideos)).toEqual(['a.mkv', 'b 1.mp4', 'b 10.mp4', 'b 9.mp4']);
  });

  it('keeps a hidden selection by path and shows the empty state with the typed text', () => {
    const { view } = mount(clips('Beach.mp4', 'night.mp4'));
    view.selectVideoAt(1);
    view.search.setText('  Beach ');
    view.search.applyNow();
    expect(view.selectionIndex).toBe(-1);
    view.search.setText(' Nope ');
    view.search.applyNow();
    expect(view.emptyState).toBe('No videos match "Nope"');
    view.clearSearch('list');
    expect(view.selectedVideo?.name).toBe('night.mp4');
    expect(view.emptyState).toBeNull();
  });

  it('keeps the selection on its clip as the list changes under it', async () => {
    const { view, source } = mount(clips('a.mp4', 'b.mp4', 'c.mp4', 'd.mp4'));
    view.selectVideoAt(2);
    expect(view.selectedVideo?.name).toBe('c.mp4');
    // Statistics arrive: new copies in the same places.
    await view.updateVideos(new Map([['/f/c.mp4', { size: 5 }]]));
    expect([view.selectionIndex, view.selectedVideo?.size]).toEqual([2, 5]);
    // A clip before it leaves, another is added by the watcher.
    view.removeVideoFromList(view.videos[0]!);
    expect(view.selectionIndex).toBe(1);
    source.videos = [...clips('new.mp4'), ...view.videos];
    expect([view.selectionIndex, view.selectedVideo?.name]).toEqual([2, 'c.mp4']);
    // A search that leaves out the clips before it.
    view.search.setText('c');
    view.search.applyNow();
    expect([view.selectionIndex, view.selectedVideo?.name]).toEqual([0, 'c.mp4']);
    view.clearSearch('list');
    // A click on a shown card selects by its place.
    view.selectPath('/f/b.mp4', 1);
    expect([view.selectionIndex, view.selectedVideo?.name]).toEqual([1, 'b.mp4']);
    // A place that is not the clip's is not trusted.
    view.selectPath('/f/d.mp4', 0);
    expect([view.selectionIndex, view.selectedVideo?.name]).toEqual([3, 'd.mp4']);
  });

  it('says every type is hidden for a folder without clips', () => {
    const { view } = mount([]);
    expect(view.count).toBe('0 of 0');
    expect(view.emptyState).toBe('All file types are hidden');
  });

  it('selects the first shown clip on Enter in the search box only when none is selected', () => {
    const { view } = mount(clips('a.mp4', 'b.mp4', 'ab.mp4'));
    view.search.setText('b');
    view.commitSearch();
    expect(view.selectedPath).toBe('/f/b.mp4');
    view.search.setText('a');
    view.commitSearch();
    expect(view.selectedPath).toBe('/f/a.mp4');
  });

  it('moves through the grid by rows and clears both selections on Escape', () => {
    const { view, centred } = mount(clips(...Array.from({ length: 12 }, (_, i) => `c${i}.mp4`)));
    view.gridColumnCount = 5;
    expect(view.handleListKey('ArrowUp')).toBe(true);
    expect(view.selectionIndex).toBe(0);
    view.handleListKey('ArrowDown');
    view.handleListKey('ArrowDown');
    expect(view.selectionIndex).toBe(10);
    view.handleListKey('ArrowDown');
    expect(view.selectionIndex).toBe(11);
    expect(centred).toEqual([0, 1, 2, 2]);
    view.selectedFolder = '/f/x';
    view.handleListKey('Escape');
    expect([view.selectedPath, view.selectedFolder]).toEqual([null, null]);
    view.setViewMode('table');
    expect(view.handleListKey('ArrowRight')).toBe(false);
  });

  it('shows the table row of every key that selects, also one already selected, and of the last clip played', () => {
    const { view, tableRows } = mount(clips('a.mp4', 'b.mp4', 'c.mp4'));
    view.setViewMode('table');
    view.handleListKey('Home');
    view.handleListKey('Home');
    view.handleListKey('ArrowUp');
    view.handleListKey('End');
    view.handleListKey('ArrowDown');
    expect(tableRows).toEqual([0, 0, 0, 2, 2]);
    view.openPlayer(view.videos[1]!);
    flushSync();
    view.closePlayer();
    expect(tableRows.at(-1)).toBe(1);
  });

  it('opens the selected clip on Enter', () => {
    const { view } = mount(clips('a.mp4', 'b.mp4'));
    expect(view.handleListKey('Enter')).toBe(true);
    expect(view.playerOpen).toBe(false);
    view.selectVideoAt(1);
    view.handleListKey('Enter');
    expect(view.playerVideo?.name).toBe('b.mp4');
  });
});

describe('upkeep', () => {
  it('merges statistics when the list changes, also for a renamed clip (same count)', async () => {
    statAnswers = [
      { name: 'a.mp4', size: 1 },
      { name: 'b.mp4', size: 2 },
    ];
    const { source } = mount(clips('a.mp4', 'b.mp4'));
    await vi.waitFor(() => expect(source.videos[1]!.size).toBe(2));
    expect(fake.callsTo('stat_dir')).toHaveLength(1);
    // Another program renames b.mp4 to c.mp4: the watcher lists a new list of the same length.
    statAnswers = [
      { name: 'a.mp4', size: 1 },
      { name: 'c.mp4', size: 3 },
    ];
    source.videos = [source.videos[0]!, createVideoEntry('c.mp4', '/f/c.mp4')];
    flushSync();
    await vi.waitFor(() => expect(source.videos[1]!.size).toBe(3));
    expect(source.videos[1]!.modified).toBe(1_700_000_000_000);
  });

  it("asks for no statistics again when only the clips' fields change", async () => {
    // b.mp4 keeps no size: the answer lacks it.
    statAnswers = [{ name: 'a.mp4', size: 1 }];
    const { source, view } = mount(clips('a.mp4', 'b.mp4'));
    await vi.waitFor(() => expect(source.videos[0]!.size).toBe(1));
    await Promise.all([
      view.updateVideos(new Map([['/f/b.mp4', { duration: 3, width: 640, height: 360 }]])),
      view.updateVideos(new Map([['/f/a.mp4', { thumb: 'http://thumb/a.jpg' }]])),
    ]);
    flushSync();
    await settle();
    expect(fake.callsTo('stat_dir')).toHaveLength(1);
    expect(source.videos.map((entry) => [entry.size, entry.duration])).toEqual([
      [1, null],
      [null, 3],
    ]);
  });

  it.each([
    [
      'the first screen has been presented',
      () => {
        vi.advanceTimersToNextFrame();
        vi.advanceTimersToNextFrame();
      },
    ],
    ['a second has passed without frames', () => vi.advanceTimersByTime(1000)],
  ])('holds statistics and the index counts until %s', async (_, release) => {
    vi.useFakeTimers({
      toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'],
    });
    try {
      statAnswers = [{ name: 'a.mp4', size: 1 }];
      const { source } = mount(clips('a.mp4'), {}, true);
      await vi.advanceTimersByTimeAsync(0);
      expect(fake.callsTo('stat_dir')).toHaveLength(0);
      expect(memory.files.has('/f/.velmarinth.derur')).toBe(false);
      release();
      await vi.advanceTimersByTimeAsync(0);
      flushSync();
      await vi.waitFor(() => expect(source.derur?.totalVideos).toBe(1));
      await vi.waitFor(() => expect(source.videos[0]!.size).toBe(1));
      expect(fake.callsTo('stat_dir')).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it('starts no statistics or index update while scanning, and both when it ends', async () => {
    const { source } = mount(clips('a.mp4'), { scanning: true });
    await settle();
    expect(fake.callsTo('stat_dir')).toHaveLength(0);
    expect(memory.files.has('/f/.velmarinth.derur')).toBe(false);
    source.scanning = false;
    flushSync();
    await vi.waitFor(() => expect(source.derur?.totalVideos).toBe(1));
    expect(fake.callsTo('stat_dir')).toHaveLength(1);
  });

  it('keeps the index counts equal to the whole lists', async () => {
    const { source, view } = mount(clips('a.mp4', 'song.mp3'), { folders: ['/f/x'] });
    await vi.waitFor(() => expect(source.derur).not.toBeNull());
    expect([source.derur?.totalVideos, source.derur?.totalFolders]).toEqual([2, 1]);
    view.removeVideoFromList(source.videos[0]!);
    flushSync();
    await vi.waitFor(() => expect(source.derur?.totalVideos).toBe(1));
    expect(JSON.parse(new TextDecoder().decode(memory.files.get('/f/.velmarinth.derur')))).toMatchObject({
      totalVideos: 1,
      totalFolders: 1,
    });
  });

  it("writes what arrives after the folder view is gone into the tab's current list, without warnings", async () => {
    const { view, source } = mount(clips('a.mp4', 'b.mp4'));
    view.openPlayer(source.videos[1]!);
    expect(view.indexByPath.get('/f/b.mp4')).toBe(1);
    const warnings = vi.spyOn(console, 'warn');
    try {
      // Another tab is chosen: the folder view goes, its probes and grabs go on.
      stops.pop()!();
      // Meanwhile the watcher lists a new clip first.
      source.videos = [createVideoEntry('new.mp4', '/f/new.mp4'), ...source.videos];
      await view.updateVideos(new Map([['/f/b.mp4', { duration: 7 }]]));
      await view.media.probeVideoEntry(source.videos[1]);
      expect(source.videos.map((entry) => [entry.name, entry.duration])).toEqual([
        ['new.mp4', null],
        ['a.mp4', 10],
        ['b.mp4', 7],
      ]);
      expect(warnings).not.toHaveBeenCalled();
    } finally {
      warnings.mockRestore();
    }
  });

  it('tries an unreadable index again when the counts change, not when a clip gets its details', async () => {
    // Another program put a folder where the index file belongs: every read fails.
    memory.addDir('/f/.velmarinth.derur');
    const indexReads = () =>
      fake.callsTo('plugin:fs|read_text_file').filter((call) => call.args.path === '/f/.velmarinth.derur')
        .length;
    const failures = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    try {
      const { source, view } = mount(clips('a.mp4', 'b.mp4'));
      await vi.waitFor(() => expect(indexReads()).toBe(1));
      await settle();
      // Statistics, probes and thumbnails replace the list with updated copies of the same clips.
      await view.updateVideos(new Map([['/f/a.mp4', { duration: 5, width: 640, height: 360 }]]));
      await view.updateVideos(new Map([['/f/b.mp4', { size: 10 }]]));
      flushSync();
      await settle();
      expect(indexReads()).toBe(1);
      expect(source.derur).toBeNull();
      view.removeVideoFromList(source.videos[0]!);
      flushSync();
      await vi.waitFor(() => expect(indexReads()).toBe(2));
      expect(failures).toHaveBeenCalledWith('Failed to sync .derur:', expect.any(Error));
    } finally {
      failures.mockRestore();
    }
  });

  it('shows the list unsorted until every duration is probed when sorted by duration', async () => {
    let release: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => (release = resolve));
    fake.handle('probe_media', async ({ path }) => {
      if (path.endsWith('slow.mp4')) await gate;
      return { duration: path.endsWith('slow.mp4') ? 50 : 10, width: 1, height: 1, bitrate: null };
    });
    const { view } = mount(clips('slow.mp4', 'quick.mp4'));
    view.setViewMode('table');
    view.cycleTableSort('duration');
    flushSync();
    await vi.waitFor(() => expect(view.media.durationProbeProgress).toEqual({ done: 1, total: 2 }));
    expect(names(view.shownVideos)).toEqual(['slow.mp4', 'quick.mp4']);
    release();
    await vi.waitFor(() => expect(view.media.durationProbeProgress).toBeNull());
    expect(names(view.shownVideos)).toEqual(['quick.mp4', 'slow.mp4']);
  });
});

describe('thumbnail grabs near the view', () => {
  it('drops queued grabs of clips that left the view before their turn, and asks again when they come back', async () => {
    const { view } = mount(clips(...Array.from({ length: 20 }, (_, i) => `c${i}.mp4`)));
    view.nearRange = [0, 20];
    for (const entry of view.shownVideos) void view.media.generateEntryThumbnail(entry);
    await vi.waitFor(() => expect(grabs.started).toHaveLength(8));
    // The list scrolled on: only clips 0 to 3 are still near, and clip 15 gets selected.
    view.nearRange = [0, 4];
    view.selectPath('/f/c15.mp4');
    flushSync();
    // Every started grab finishes, until the queue has been worked through.
    await vi.waitFor(() => {
      for (const release of grabs.release.splice(0)) release();
      expect(grabs.started).toHaveLength(9);
    });
    expect(grabs.started).toEqual([...Array.from({ length: 8 }, (_, i) => `/f/c${i}.mp4`), '/f/c15.mp4']);
    expect(view.media.failedThumbnails.size).toBe(0);
    // Clip 12 comes near again: its grab is asked for anew.
    view.nearRange = [10, 14];
    void view.media.generateEntryThumbnail(view.shownVideos[12]!);
    await vi.waitFor(() => expect(grabs.started.at(-1)).toBe('/f/c12.mp4'));
  });

  it('works through the grabs near the view when the view goes, writing into the tab, quietly', async () => {
    const { view, source } = mount(clips(...Array.from({ length: 20 }, (_, i) => `c${i}.mp4`)));
    view.nearRange = [0, 10];
    for (const entry of view.shownVideos) void view.media.generateEntryThumbnail(entry);
    await vi.waitFor(() => expect(grabs.started).toHaveLength(8));
    // Read by the view as it renders.
    expect([view.shownPaths.length, view.indexByPath.size]).toEqual([20, 20]);
    const warnings = vi.spyOn(console, 'warn');
    try {
      stops.pop()!();
      await vi.waitFor(() => {
        for (const release of grabs.release.splice(0)) release();
        expect(grabs.started).toHaveLength(10);
      });
      await vi.waitFor(() => expect(source.videos.filter((entry) => entry.thumb).length).toBe(10));
      expect(grabs.started).toEqual(Array.from({ length: 10 }, (_, i) => `/f/c${i}.mp4`));
      expect(warnings).not.toHaveBeenCalled();
    } finally {
      warnings.mockRestore();
    }
  });

  it('stops running grabs of clips that left the view, so the clips in view get their places', async () => {
    const { view } = mount(clips(...Array.from({ length: 20 }, (_, i) => `c${i}.mp4`)));
    view.setNearRange([0, 8]);
    for (const entry of view.shownVideos.slice(0, 8)) void view.media.generateEntryThumbnail(entry);
    await vi.waitFor(() => expect(grabs.started).toHaveLength(8));
    // The list moved on to clips 12 to 15, which ask for their grabs; clip 2 stays selected.
    view.selectPath('/f/c2.mp4');
    flushSync();
    view.setNearRange([12, 16]);
    for (const entry of view.shownVideos.slice(12, 16)) void view.media.generateEntryThumbnail(entry);
    await vi.waitFor(() => expect(grabs.started).toHaveLength(12));
    expect(grabs.stopped.sort()).toEqual([
      '/f/c0.mp4',
      '/f/c1.mp4',
      '/f/c3.mp4',
      '/f/c4.mp4',
      '/f/c5.mp4',
      '/f/c6.mp4',
      '/f/c7.mp4',
    ]);
    expect(grabs.started.slice(8)).toEqual(['/f/c12.mp4', '/f/c13.mp4', '/f/c14.mp4', '/f/c15.mp4']);
    // A stopped grab is neither failed nor done: the clip is grabbed when it comes back.
    expect(view.media.failedThumbnails.size).toBe(0);
    expect(view.shownVideos[0]!.thumb).toBeNull();
    view.setNearRange([0, 4]);
    void view.media.generateEntryThumbnail(view.shownVideos[0]!);
    await vi.waitFor(() => expect(grabs.started.at(-1)).toBe('/f/c0.mp4'));
  });
});
