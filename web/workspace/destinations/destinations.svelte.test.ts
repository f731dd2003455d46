// The destination operations against files in memory: what they write to the
// index and the log, what the folder view shows, and how failures end.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activityStore, type FolderIndex } from '../../folder-data';
import { MemoryFs } from '../../folder-data/memory-fs.test-support';
import { installFakeBridge, type FakeBridge } from '../../platform/fake';
import { FolderDestinations } from './destinations.svelte';

const warnings = vi.hoisted(() => ({ warning: vi.fn() }));
vi.mock('svelte-sonner', () => ({ toast: warnings }));

let folderCount = 0;
let folder: string;
let indexPath: string;
let logPath: string;
let bridge: FakeBridge;
let disk: MemoryFs;
let errors: ReturnType<typeof vi.spyOn>;

function host(initial: FolderIndex | null = null) {
  const state = $state({ folderPath: folder, folders: [] as string[], scanning: false, derur: initial });
  return state;
}

const stored = () => JSON.parse(disk.text(indexPath) ?? 'null') as FolderIndex;
const logLines = () =>
  (disk.text(logPath) ?? '')
    .split('\n')
    .filter(Boolean)
    .map((line) => {
      const { timestamp, ...rest } = JSON.parse(line) as Record<string, unknown>;
      expect(typeof timestamp).toBe('number');
      return rest;
    });
const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  // Each test has a folder of its own: an unsaved index record lasts as long as the page.
  folder = `/home/ana/clips-${++folderCount}`;
  indexPath = `${folder}/.velmarinth.derur`;
  logPath = `${folder}/.velmarinth.log`;
  bridge = installFakeBridge();
  disk = new MemoryFs(bridge).addDir(folder);
  bridge.handle('plugin:opener|open_path', () => null);
  activityStore.recent = [];
  warnings.warning.mockReset();
  errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => vi.restoreAllMocks());

describe('connecting', () => {
  it('adds a key once: connecting it again writes and logs nothing', async () => {
    const view = host();
    const destinations = new FolderDestinations(view);
    await destinations.connectDestination('/Keep/Best');
    await settled();
    expect(view.derur?.destinationFolders).toEqual({ '/Keep/Best': {} });
    expect(stored().destinationFolders).toEqual({ '/Keep/Best': {} });
    expect(logLines()).toEqual([
      { action: 'connect', object: 'Best', message: 'Connected destination folder Best', level: 'info' },
    ]);
    expect(destinations.destinationChips.map((c) => c.path)).toEqual([`${folder}/Keep/Best`]);

    const writes = bridge.callsTo('plugin:fs|write_text_file').length;
    const shown = view.derur;
    await destinations.connectDestination('/Keep/Best');
    await settled();
    expect(bridge.callsTo('plugin:fs|write_text_file')).toHaveLength(writes);
    expect(view.derur).toBe(shown);
  });

  it('shows a key that another view of the folder stored meanwhile, again without writing or logging it', async () => {
    // Two tabs on one folder: the other one connected /Keep after this one read the record.
    const view = host();
    const destinations = new FolderDestinations(view);
    await destinations.connectDestination('/Best');
    const other = new FolderDestinations(host());
    await other.connectDestination('/Keep');
    await settled();
    expect(destinations.destinationChips.map((c) => c.path)).toEqual([`${folder}/Best`]);

    const writes = bridge.callsTo('plugin:fs|write_text_file').length;
    const lines = logLines().length;
    await destinations.connectDestination('/Keep');
    await settled();
    expect(destinations.destinationChips.map((c) => c.path)).toEqual([`${folder}/Best`, `${folder}/Keep`]);
    expect(view.derur).toEqual(stored());
    expect(bridge.callsTo('plugin:fs|write_text_file')).toHaveLength(writes);
    expect(logLines()).toHaveLength(lines);
  });

  it('keeps two connects and a rejects change made at once, and logs each', async () => {
    const view = host();
    const destinations = new FolderDestinations(view);
    await Promise.all([
      destinations.connectDestination('/A'),
      destinations.connectDestination('file:///mnt/archive'),
      destinations.setRejectsFolder(`${folder}/Trash/`),
    ]);
    await settled();
    expect(Object.keys(stored().destinationFolders)).toEqual(['/A', 'file:///mnt/archive']);
    expect(stored().rejectDirectory).toBe('/Trash');
    expect(view.derur).toEqual(stored());
    expect(destinations.folderChips).toEqual([
      { path: `${folder}/Trash`, kind: 'rejects' },
      { path: `${folder}/A`, kind: 'destination' },
      { path: '/mnt/archive', kind: 'destination' },
    ]);
    expect(logLines()).toEqual([
      { action: 'connect', object: 'A', message: 'Connected destination folder A', level: 'info' },
      {
        action: 'connect',
        object: 'archive',
        message: 'Connected destination folder archive',
        level: 'info',
      },
      {
        action: 'set-rejects',
        from: '/reject',
        to: '/Trash',
        message: 'Changed rejects folder',
        level: 'info',
      },
    ]);
  });

  it('shows a change its folder cannot store, warns each time, and keeps the next change too', async () => {
    disk.setFile(indexPath, '{"totalVideos":2}');
    disk.readOnly.add(folder);
    const view = host();
    const destinations = new FolderDestinations(view);
    await destinations.connectDestination('/Keep');
    await destinations.setRejectsFolder(`${folder}/Bin`);
    expect(view.derur).toMatchObject({
      totalVideos: 2,
      destinationFolders: { '/Keep': {} },
      rejectDirectory: '/Bin',
    });
    expect(disk.text(indexPath)).toBe('{"totalVideos":2}');
    expect(warnings.warning).toHaveBeenCalledTimes(2);
    expect(warnings.warning).toHaveBeenCalledWith(
      "Couldn't write the folder's index file; changes last until the program closes.",
    );
    expect(errors).not.toHaveBeenCalledWith('Failed to connect folder:', expect.anything());
  });

  it.each([
    ['connectDestination', 'Failed to connect folder:'],
    ['disconnectDestination', 'Failed to disconnect folder:'],
    ['setRejectsFolder', 'Failed to set rejects location:'],
  ] as const)('%s: a failed read changes nothing and reports "%s"', async (operation, message) => {
    const view = host();
    const destinations = new FolderDestinations(view);
    disk.failNext('exists', 'Input/output error (os error 5)', indexPath);
    await destinations[operation](operation === 'setRejectsFolder' ? `${folder}/x` : '/x');
    await settled();
    expect(view.derur).toBeNull();
    expect(errors).toHaveBeenCalledWith(
      message,
      expect.objectContaining({ message: 'Input/output error (os error 5)' }),
    );
    expect(disk.text(logPath)).toBeUndefined();
    expect(warnings.warning).not.toHaveBeenCalled();
  });

  it('disconnects a key, writing even one that was not there, and logs its last segment', async () => {
    disk.setFile(indexPath, JSON.stringify({ destinationFolders: { '/a/b': {}, '/c': {} } }));
    const view = host();
    const destinations = new FolderDestinations(view);
    await destinations.disconnectDestination('/a/b');
    await destinations.disconnectDestination('/never');
    await settled();
    expect(stored().destinationFolders).toEqual({ '/c': {} });
    expect(logLines()).toEqual([
      { action: 'disconnect', object: '/a/b', message: 'Disconnected destination folder b', level: 'info' },
      {
        action: 'disconnect',
        object: '/never',
        message: 'Disconnected destination folder never',
        level: 'info',
      },
    ]);
  });
});

describe('adding by name and by browsing', () => {
  it('connects a typed name and closes both forms; a refused name stays with its error', async () => {
    const view = host();
    const destinations = new FolderDestinations(view);
    destinations.addPopoverOpen = true;
    destinations.newFolderName = ' /../outside ';
    await destinations.addNewDestination();
    expect(destinations.newFolderError).toBe('Invalid folder name: ../outside');
    expect(destinations.addPopoverOpen).toBe(true);
    expect(bridge.callsTo('plugin:fs|write_text_file')).toHaveLength(0);

    destinations.newFolderName = '  /Keep ';
    destinations.createDialogOpen = true;
    const event = new Event('submit', { cancelable: true });
    await destinations.addNewDestination(event);
    expect(event.defaultPrevented).toBe(true);
    expect(stored().destinationFolders).toEqual({ '/Keep': {} });
    expect(destinations.newFolderName).toBe('');
    expect(destinations.newFolderError).toBeNull();
    expect([destinations.addPopoverOpen, destinations.createDialogOpen]).toEqual([false, false]);
    await settled();
    expect(disk.list(folder)).toEqual([logPath, indexPath].sort());
  });

  it('does nothing for a blank name', async () => {
    const destinations = new FolderDestinations(host());
    destinations.newFolderName = ' // ';
    destinations.addPopoverOpen = true;
    await destinations.addNewDestination();
    expect(destinations.addPopoverOpen).toBe(true);
    expect(destinations.newFolderError).toBeNull();
    expect(bridge.calls).toHaveLength(0);
  });

  it.each([
    ['/mnt/archive', 'file:///mnt/archive'],
    ['SELF/Keep', '/Keep'],
    ['SELF', '/'],
  ])('browsing to %s connects the key %s', async (chosen, key) => {
    bridge.handle('plugin:dialog|open', () => chosen.replace('SELF', folder));
    const view = host();
    const destinations = new FolderDestinations(view);
    destinations.createDialogOpen = true;
    await destinations.browseForDestination();
    expect(bridge.callsTo('plugin:dialog|open')[0]?.args).toMatchObject({
      directory: true,
      defaultPath: folder,
    });
    expect(Object.keys(stored().destinationFolders)).toEqual([key]);
    expect(destinations.createDialogOpen).toBe(false);
  });

  it('leaves everything as it was when the picker is cancelled or fails', async () => {
    const destinations = new FolderDestinations(host());
    destinations.addPopoverOpen = true;
    bridge.handle('plugin:dialog|open', () => null);
    await destinations.browseForDestination();
    bridge.handle('plugin:dialog|open', () => {
      throw 'no portal';
    });
    await destinations.browseForDestination();
    expect(destinations.addPopoverOpen).toBe(true);
    expect(errors).toHaveBeenCalledWith('Failed to pick folder:', 'no portal');
    expect(bridge.callsTo('plugin:fs|write_text_file')).toHaveLength(0);
  });
});

describe('openFolderWithSystem', () => {
  it('creates a missing folder with its parents, then opens it', async () => {
    const destinations = new FolderDestinations(host());
    await destinations.openFolderWithSystem(`${folder}/reject/deep`);
    expect(disk.dirs.has(`${folder}/reject/deep`)).toBe(true);
    expect(bridge.callsTo('plugin:opener|open_path').map((c) => c.args.path)).toEqual([
      `${folder}/reject/deep`,
    ]);
  });

  it('reports a folder it cannot create and opens nothing', async () => {
    const destinations = new FolderDestinations(host());
    disk.failNext('mkdir', 'Permission denied (os error 13)');
    await destinations.openFolderWithSystem(`${folder}/reject`);
    expect(errors).toHaveBeenCalledWith('Failed to open folder:', expect.any(Error));
    expect(bridge.callsTo('plugin:opener|open_path')).toHaveLength(0);
  });
});
