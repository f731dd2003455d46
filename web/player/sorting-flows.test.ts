import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultFolderIndex, type FolderIndex } from '../folder-data';
import { errorText } from '../lib/error-text';
import { writtenLog } from '../folder-data/activity-log.test-support';
import { MemoryFs } from '../folder-data/memory-fs.test-support';
import { installFakeBridge, type FakeBridge } from '../platform/fake';
import { createVideoEntry, type VideoEntry } from '../workspace/video-entry';
import { destinationKeysOf } from '../workspace/destinations/folder-chips';
import type { NextClip } from './player-props';
import { createPlayerState, type PlayerMode, type PlayerState } from './player-state';
import { createPlayerSorting } from './player-sorting';
import {
  createSortingFlows,
  type PlayerCallbacks,
  type SortingFlowDeps,
  type SortingFlows,
} from './sorting-flows';

interface ShownToast {
  kind: string;
  text: string;
  action?: { label: string; onClick: () => void };
}
const toasts = vi.hoisted(() => [] as ShownToast[]);
vi.mock('svelte-sonner', () => {
  const show =
    (kind: string) =>
    (text: string, options: { action?: ShownToast['action'] } = {}) =>
      toasts.push({ kind, text, action: options.action });
  return { toast: { success: show('success'), error: show('error'), warning: show('warning') } };
});

const folder = '/home/ana/clips';
const texts = () => toasts.map((t) => `${t.kind}: ${t.text}`);

function entry(name: string): VideoEntry {
  return createVideoEntry(name, `${folder}/${name}`);
}

/** The program's two move commands over the files in memory, with their texts. */
function nativeMoves(bridge: FakeBridge, disk: MemoryFs) {
  const parent = (path: string) => path.slice(0, path.lastIndexOf('/'));
  const name = (path: string) => path.slice(path.lastIndexOf('/') + 1);
  bridge.handle('move_file_to_folder', ({ filePath, folderName }) => {
    const cleaned = folderName
      .trim()
      .replace(/^[/\\]+/, '')
      .replace(/[/\\]+$/, '');
    if (!cleaned || cleaned === '.' || cleaned === '..' || /[/\\]/.test(cleaned)) {
      throw new Error(`Invalid folder name: ${cleaned}`);
    }
    const target = `${parent(filePath)}/${cleaned}/${name(filePath)}`;
    disk.addDir(parent(target));
    if (disk.files.has(target))
      throw new Error('A file with that name already exists in the destination folder');
    disk.files.set(target, disk.files.get(filePath)!);
    disk.files.delete(filePath);
    return target;
  });
  bridge.handle('undo_move_file', ({ filePath }) => {
    const target = `${parent(parent(filePath))}/${name(filePath)}`;
    if (disk.files.has(target))
      throw new Error('A file with that name already exists in the original folder');
    disk.files.set(target, disk.files.get(filePath)!);
    disk.files.delete(filePath);
    return target;
  });
}

let bridge: FakeBridge;
let disk: MemoryFs;
let state: PlayerState;
let videos: VideoEntry[];
let shown: { video: VideoEntry; videoIndex: number };
let derur: FolderIndex | null;
let closed: number;
let restored: [number, string, string][];
let callbacks: PlayerCallbacks;
let flows: SortingFlows;

function start(names: string[], destinations: string[] = []) {
  for (const n of names) disk.setFile(`${folder}/${n}`, n);
  videos = names.map(entry);
  shown = { video: videos[0]!, videoIndex: 0 };
  derur = {
    ...defaultFolderIndex(1),
    destinationFolders: Object.fromEntries(destinations.map((k) => [k, {}])),
  };
  disk.setFile(`${folder}/.velmarinth.derur`, JSON.stringify(derur));
  callbacks = {
    onRequestNext: async () => {
      const others = videos.filter((v) => v.path !== shown.video.path);
      const video = others[0];
      return video ? { index: videos.indexOf(video), video } : null;
    },
    onVideoRemoved: (video) => void (videos = videos.filter((v) => v.path !== video.path)),
    onVideoRestored: (index, video, path) => {
      restored.push([index, video.name, path]);
      videos.splice(index, 0, { ...video, path });
    },
    onClose: () => void closed++,
  };
  flows = createSortingFlows(flowDeps());
}

function flowDeps(): SortingFlowDeps {
  return {
    state,
    clip: () => ({ ...shown, folderPath: folder }),
    callbacks: () => callbacks,
    showClip: (next: NextClip) => void (shown = { video: next.video, videoIndex: next.index }),
    isOpen: () => true,
    setDerur: (record) => void (derur = record),
    destinationKeys: () => destinationKeysOf(derur),
    setPlayerMode: (mode: PlayerMode) => void (state.playerMode = mode),
    reportFailure: (label) => (error) => {
      console.error(`${label}:`, error);
      toasts.push({ kind: 'error', text: `${label}: ${errorText(error)}` });
    },
  };
}

const logLines = () => writtenLog(disk, folder);

beforeEach(() => {
  toasts.length = 0;
  bridge = installFakeBridge();
  disk = new MemoryFs(bridge).addDir(folder);
  nativeMoves(bridge, disk);
  state = createPlayerState();
  closed = 0;
  restored = [];
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => vi.restoreAllMocks());

describe('rejecting from the player', () => {
  it('moves the clip into "reject", logs it, offers Undo and shows the next clip', async () => {
    start(['a.mp4', 'b.mp4']);
    await flows.rejectFromPlayer();
    expect(disk.text(`${folder}/reject/a.mp4`)).toBe('a.mp4');
    expect(videos.map((v) => v.name)).toEqual(['b.mp4']);
    expect(shown.video.name).toBe('b.mp4');
    expect(state.playerBusy).toBe(false);
    expect(toasts).toEqual([
      {
        kind: 'success',
        text: 'Video moved to reject folder.',
        action: { label: 'Undo', onClick: expect.any(Function) },
      },
    ]);
    expect(await logLines()).toEqual([
      {
        timestamp: expect.any(Number),
        action: 'reject',
        object: 'a.mp4',
        from: `${folder}/a.mp4`,
        to: `${folder}/reject/a.mp4`,
        message: 'Rejected a.mp4',
        level: 'info',
      },
    ]);
  });

  it('undoes the reject after the player has closed, once however often Undo is clicked', async () => {
    start(['a.mp4']);
    await flows.rejectFromPlayer();
    expect(closed).toBe(1);
    const undo = toasts[0]!.action!;
    undo.onClick();
    undo.onClick();
    await vi.waitFor(() => expect(texts()).toContain('success: Video restored.'));
    expect(disk.text(`${folder}/a.mp4`)).toBe('a.mp4');
    expect(disk.list(`${folder}/reject`)).toEqual([]);
    expect(restored).toEqual([[0, 'a.mp4', `${folder}/a.mp4`]]);
    expect(bridge.callsTo('undo_move_file')).toHaveLength(1);
    expect((await logLines()).map((e) => [e.action, e.message, e.from, e.to])).toEqual([
      ['reject', 'Rejected a.mp4', `${folder}/a.mp4`, `${folder}/reject/a.mp4`],
      ['restore', 'Restored a.mp4', `${folder}/reject/a.mp4`, `${folder}/a.mp4`],
    ]);
  });

  it('keeps both files when "reject" already holds the name', async () => {
    start(['a.mp4', 'b.mp4']);
    disk.setFile(`${folder}/reject/a.mp4`, 'older');
    await flows.rejectFromPlayer();
    expect(texts()).toEqual([
      'error: Failed to move video to reject folder: A file with that name already exists in the destination folder',
    ]);
    expect(disk.text(`${folder}/a.mp4`)).toBe('a.mp4');
    expect(disk.text(`${folder}/reject/a.mp4`)).toBe('older');
    expect(shown.video.name).toBe('a.mp4');
    expect(videos).toHaveLength(2);
    expect(await logLines()).toEqual([]);
  });

  it('reports an undo onto a name that has appeared meanwhile, and leaves both files', async () => {
    start(['a.mp4', 'b.mp4']);
    await flows.rejectFromPlayer();
    disk.setFile(`${folder}/a.mp4`, 'new one');
    toasts[0]!.action!.onClick();
    await vi.waitFor(() =>
      expect(texts()).toContain(
        'error: Failed to restore video: A file with that name already exists in the original folder',
      ),
    );
    expect(disk.text(`${folder}/a.mp4`)).toBe('new one');
    expect(disk.text(`${folder}/reject/a.mp4`)).toBe('a.mp4');
    expect(restored).toEqual([]);
  });

  it('closes the player when asking for the next clip fails', async () => {
    start(['a.mp4', 'b.mp4']);
    callbacks.onRequestNext = () => Promise.reject(new Error('gone'));
    await flows.rejectFromPlayer();
    expect(closed).toBe(1);
    expect(console.error).toHaveBeenCalledWith('onRequestNext failed', expect.any(Error));
  });

  it('moves once when a second reject starts while the first runs', async () => {
    start(['a.mp4', 'b.mp4']);
    const first = flows.rejectFromPlayer();
    expect(state.playerBusy).toBe(true);
    await flows.rejectFromPlayer();
    await first;
    expect(bridge.callsTo('move_file_to_folder')).toHaveLength(1);
  });
});

describe('going on to the next clip after a move', () => {
  const moves = [
    ['reject', () => flows.rejectFromPlayer()],
    [
      'sort',
      () => {
        state.playerMode = 'folders';
        state.folderCursor = 0;
        return flows.sortIntoDestination();
      },
    ],
  ] as const;

  it.each(moves)(
    'shows the next clip (%s) before the list, the log and the notification are updated',
    async (_kind, move) => {
      start(['a.mp4', 'b.mp4', 'c.mp4'], ['/Keep']);
      const seenAtShow: { listed: string[]; toasts: number; logWrites: number }[] = [];
      const show = (next: NextClip) => {
        seenAtShow.push({
          listed: videos.map((v) => v.name),
          toasts: toasts.length,
          logWrites: bridge.calls.filter((c) => c.cmd.startsWith('plugin:fs|write')).length,
        });
        shown = { video: next.video, videoIndex: next.index };
      };
      flows = createSortingFlows({ ...flowDeps(), showClip: show });
      await move();
      expect(seenAtShow).toEqual([{ listed: ['a.mp4', 'b.mp4', 'c.mp4'], toasts: 0, logWrites: 0 }]);
      // The index is the one the next clip has once the moved clip has left the list.
      expect(shown).toEqual({ video: videos[0], videoIndex: 0 });
      expect(videos.map((v) => v.name)).toEqual(['b.mp4', 'c.mp4']);
      expect(toasts).toHaveLength(1);
      expect(await logLines()).toHaveLength(1);
    },
  );

  it.each(moves)('closes the player when the pick answers the clip just moved (%s)', async (_kind, move) => {
    start(['a.mp4'], ['/Keep']);
    callbacks.onRequestNext = async () => ({ index: 0, video: videos[0]! });
    await move();
    expect(closed).toBe(1);
    expect(videos).toEqual([]);
    expect(toasts).toHaveLength(1);
  });
});

describe('sorting into a destination', () => {
  it.each([
    ['/Keep', `${folder}/Keep/a.mp4`, '/Keep'],
    ['/Keep/Best', `${folder}/Keep/Best/a.mp4`, '/Keep/Best'],
    ['file:///mnt/archive', '/mnt/archive/a.mp4', '/mnt/archive'],
  ])('moves into %s, logs and notifies with the key as shown', async (key, target, shownKey) => {
    start(['a.mp4', 'b.mp4'], ['/Other', key]);
    state.playerMode = 'folders';
    state.folderCursor = 1;
    await flows.sortIntoDestination();
    expect(disk.text(target)).toBe('a.mp4');
    expect(texts()).toEqual([`success: Video moved to ${shownKey}.`]);
    expect(state.playerMode).toBe('normal');
    expect(shown.video.name).toBe('b.mp4');
    expect((await logLines())[0]).toMatchObject({
      action: 'sort',
      object: 'a.mp4',
      from: `${folder}/a.mp4`,
      to: target,
      message: `Sorted a.mp4 into ${shownKey}`,
    });
  });

  it.each(['/Keep', '/Keep/Best', 'file:///mnt/archive'])(
    'refuses a name already in %s without numbering it; both files stay and the mode stays',
    async (key) => {
      start(['a.mp4', 'b.mp4'], [key]);
      const taken = key === 'file:///mnt/archive' ? '/mnt/archive/a.mp4' : `${folder}${key}/a.mp4`;
      disk.setFile(taken, 'older');
      state.playerMode = 'folders';
      await flows.sortIntoDestination();
      const shownKey = key.replace('file://', '');
      expect(texts()).toEqual([
        `error: Failed to move video to ${shownKey}: A file with that name already exists in the destination folder`,
      ]);
      expect(disk.text(taken)).toBe('older');
      expect(disk.text(`${folder}/a.mp4`)).toBe('a.mp4');
      expect(state.playerMode).toBe('folders');
      expect(videos).toHaveLength(2);
    },
  );

  // The file-access plug-in names the operation and the path before the system's text; the
  // notification carries the system's text alone, as the move command's own failures do.
  it.each([
    [
      'file:///mnt/archive',
      'rename',
      'failed to rename /home/ana/clips/a.mp4: No such file or directory (os error 2)',
      'Failed to move file: No such file or directory (os error 2)',
    ],
    [
      '/Keep/Best',
      'rename',
      'failed to rename /home/ana/clips/a.mp4: Permission denied (os error 13)',
      'Failed to move file: Permission denied (os error 13)',
    ],
    [
      'file:///mnt/archive',
      'mkdir',
      'failed to create folder /mnt: Read-only file system (os error 30)',
      'Failed to create destination folder: Read-only file system (os error 30)',
    ],
  ] as const)(
    'says why a move into %s failed (%s) with the system text alone',
    async (key, step, thrown, text) => {
      start(['a.mp4', 'b.mp4'], [key]);
      bridge.handle(step === 'rename' ? 'plugin:fs|rename' : 'plugin:fs|mkdir', () => {
        throw thrown;
      });
      state.playerMode = 'folders';
      await flows.sortIntoDestination();
      expect(texts()).toEqual([`error: Failed to move video to ${key.replace('file://', '')}: ${text}`]);
      expect(disk.text(`${folder}/a.mp4`)).toBe('a.mp4');
      expect(videos).toHaveLength(2);
    },
  );

  it('refuses a stored key that climbs out of the folder', async () => {
    start(['a.mp4'], ['/x/../../etc']);
    state.playerMode = 'folders';
    await flows.sortIntoDestination();
    expect(texts()).toEqual([
      'error: Failed to move video to /x/../../etc: Invalid folder name: /x/../../etc',
    ]);
    expect(disk.text(`${folder}/a.mp4`)).toBe('a.mp4');
  });

  it('moves once when Up comes twice quickly, and does nothing without a key at the cursor', async () => {
    start(['a.mp4', 'b.mp4'], ['/Keep']);
    state.playerMode = 'folders';
    const first = flows.sortIntoDestination();
    await flows.sortIntoDestination();
    await first;
    expect(bridge.callsTo('move_file_to_folder')).toHaveLength(1);
    state.folderCursor = -1;
    await flows.sortIntoDestination();
    expect(bridge.callsTo('move_file_to_folder')).toHaveLength(1);
  });
});

describe('creating a destination from the player', () => {
  it('adds the typed name as the last key, selects it and logs it; a second try says it exists', async () => {
    start(['a.mp4'], ['/Keep']);
    state.playerMode = 'newFolder';
    state.createFolderName = '  /Clips ';
    await flows.createDestinationFromPlayer();
    expect(destinationKeysOf(derur)).toEqual(['/Keep', '/Clips']);
    expect(state.playerMode).toBe('folders');
    expect(state.folderCursor).toBe(1);
    expect(texts()).toEqual(['success: Added Clips.']);
    expect(disk.dirs.has(`${folder}/Clips`)).toBe(false);
    expect(JSON.parse(disk.text(`${folder}/.velmarinth.derur`)!)).toMatchObject({
      destinationFolders: { '/Clips': {} },
    });
    expect((await logLines()).map((e) => [e.action, e.object, e.message])).toEqual([
      ['connect', 'Clips', 'Connected destination folder Clips'],
    ]);

    toasts.length = 0;
    state.createFolderName = 'Clips';
    await flows.createDestinationFromPlayer();
    expect(texts()).toEqual(['error: Clips already exists.']);
    expect(await logLines()).toHaveLength(1);
  });

  it('says a name another tab on the folder added meanwhile exists, and shows the stored destinations', async () => {
    start(['a.mp4'], ['/Keep']);
    // Stored through another tab after this player's record was read.
    disk.setFile(
      `${folder}/.velmarinth.derur`,
      JSON.stringify({ ...derur, destinationFolders: { '/Keep': {}, '/Clips': {} } }),
    );
    const writes = bridge.callsTo('plugin:fs|write_text_file').length;
    state.playerMode = 'newFolder';
    state.createFolderName = 'Clips';
    await flows.createDestinationFromPlayer();
    expect(texts()).toEqual(['error: Clips already exists.']);
    expect(destinationKeysOf(derur)).toEqual(['/Keep', '/Clips']);
    expect(bridge.callsTo('plugin:fs|write_text_file')).toHaveLength(writes);
    expect(await logLines()).toEqual([]);
  });

  it('connects and logs once when Enter comes twice', async () => {
    start(['a.mp4']);
    state.createFolderName = 'Clips';
    await Promise.all([flows.createDestinationFromPlayer(), flows.createDestinationFromPlayer()]);
    expect(texts()).toEqual(['success: Added Clips.']);
    expect(await logLines()).toHaveLength(1);
  });

  it.each(['', '   ', '//\\'])('does nothing for the name %j', async (name) => {
    start(['a.mp4']);
    state.playerMode = 'newFolder';
    state.createFolderName = name;
    await flows.createDestinationFromPlayer();
    expect(toasts).toEqual([]);
    expect(state.playerMode).toBe('newFolder');
    expect(bridge.callsTo('plugin:fs|write_text_file')).toEqual([]);
  });

  it.each(['..', 'a/../b', 'a/./b', 'nul\0name'])('refuses the name %j', async (name) => {
    start(['a.mp4']);
    state.playerMode = 'newFolder';
    state.createFolderName = name;
    await flows.createDestinationFromPlayer();
    expect(texts()).toEqual([`error: Failed to create folder: Invalid folder name: ${name}`]);
    expect(destinationKeysOf(derur)).toEqual([]);
    expect(bridge.callsTo('plugin:fs|write_text_file')).toEqual([]);
  });

  it('adds the destination in a folder whose index cannot be written, and says it lasts until closing', async () => {
    start(['a.mp4']);
    disk.readOnly.add(folder);
    state.createFolderName = 'Clips';
    await flows.createDestinationFromPlayer();
    expect(destinationKeysOf(derur)).toEqual(['/Clips']);
    expect(state.folderCursor).toBe(0);
    expect(texts()).toEqual([
      'success: Added Clips.',
      "warning: Couldn't write the folder's index file; changes last until the program closes.",
    ]);
  });
});

describe('creating a destination in the list display', () => {
  // The flows behind the real mode machine, as the player puts them together.
  function listPlayer() {
    const sorting = createPlayerSorting({
      state,
      clip: () => ({ ...shown, folderPath: folder }),
      derur: () => derur,
      setDerur: (record) => void (derur = record),
      showClip: (next) => void (shown = { video: next.video, videoIndex: next.index }),
      isOpen: () => true,
      callbacks: () => callbacks,
      reportFailure: (label) => (error) =>
        void toasts.push({ kind: 'error', text: `${label}: ${errorText(error)}` }),
      playback: {
        pause: () => undefined,
        rewind: () => undefined,
        skipBy: () => undefined,
        startFastForward: () => undefined,
        stopFastForward: () => undefined,
        endHoldSources: () => undefined,
      },
      settings: { actionDisplay: 'list', skipAmount: 5 },
      scope: { root: () => null, actions: () => null, nameBox: () => null },
    });
    const selected = () => sorting.machine.items()[state.actionSelection]?.label;
    return { machine: sorting.machine, create: sorting.flows.createDestinationFromPlayer, selected };
  }

  it('selects the new destination after the others, so Enter moves the clip into it', async () => {
    start(['a.mp4', 'b.mp4'], ['/Keep', '/Best']);
    const { machine, create, selected } = listPlayer();
    machine.setPlayerMode('up');
    machine.runSelectedAction(); // "Sort"
    expect(selected()).toBe('Move to /Keep');
    machine.moveActionSelection(-1); // "New folder…"
    machine.runSelectedAction();
    expect(state.playerMode).toBe('newFolder');
    state.createFolderName = 'Clips';
    await create(); // Enter in the name box
    expect(state.playerMode).toBe('folders');
    expect(selected()).toBe('Move to /Clips');

    machine.runSelectedAction(); // Enter
    await vi.waitFor(() => expect(disk.files.has(`${folder}/Clips/a.mp4`)).toBe(true));
    expect(disk.files.has(`${folder}/Keep/a.mp4`)).toBe(false);
  });
});

describe('rename and send to editor', () => {
  it('asks the folder view for the rename dialog, and only warns for the editor', () => {
    start(['a.mp4']);
    const onRename = vi.fn();
    callbacks.onRename = onRename;
    flows.renameFromPlayer();
    expect(onRename).toHaveBeenCalledWith(shown.video);
    flows.sendToEditor();
    expect(console.warn).toHaveBeenCalledWith('sendToEditor: not implemented yet');
  });
});
