import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../platform/fake';
import { changeRejectDirectory, connectDestination, disconnectDestination } from './destination-changes';
import { defaultFolderIndex, serializeFolderIndex, overlay } from './folder-index-record';
import {
  FolderIndexWriteError,
  loadFolderIndex,
  patchFolderIndex,
  queueFolderWrite,
  syncFolderIndex,
} from './folder-index';
import { MemoryFs } from './memory-fs.test-support';

const folder = '/home/ana/clips';
const indexPath = `${folder}/.velmarinth.derur`;
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

let bridge: FakeBridge;
let disk: MemoryFs;
let errors: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  bridge = installFakeBridge();
  disk = new MemoryFs(bridge).addDir(folder);
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(1000);
  errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const stored = () => JSON.parse(disk.text(indexPath) ?? 'null') as Record<string, unknown>;
const writes = () => bridge.callsTo('plugin:fs|write_text_file');

describe('syncFolderIndex', () => {
  it('creates a missing index with the defaults and the counts, byte for byte', async () => {
    const index = await syncFolderIndex(`${folder}/`, { totalVideos: 3, totalFolders: 2 });
    const expected = overlay(defaultFolderIndex(1000), { totalVideos: 3, totalFolders: 2 });
    expect(index).toEqual(expected);
    expect(disk.text(indexPath)).toBe(serializeFolderIndex(expected));
  });

  it('leaves an index with the same counts alone and rewrites it when forced', async () => {
    await syncFolderIndex(folder, { totalVideos: 3, totalFolders: 2 });
    vi.setSystemTime(2000);
    const again = await syncFolderIndex(folder, { totalVideos: 3, totalFolders: 2 });
    expect(writes()).toHaveLength(1);
    expect([again.firstIndexed, again.lastIndexed, again.updated]).toEqual([1000, 1000, 1000]);

    vi.setSystemTime(3000);
    const forced = await syncFolderIndex(folder, { totalVideos: 3, totalFolders: 2 }, { force: true });
    expect(writes()).toHaveLength(2);
    expect([forced.firstIndexed, forced.lastIndexed, forced.updated]).toEqual([1000, 3000, 3000]);
    expect(stored()).toEqual(forced);
  });

  it('writes the full record over an index holding {} even with zero counts', async () => {
    disk.setFile(indexPath, '{}');
    await syncFolderIndex(folder, { totalVideos: 0, totalFolders: 0 });
    expect(stored()).toEqual(defaultFolderIndex(1000));
  });

  it('keeps version 2 through a patch and replaces it at the next sync with equal counts', async () => {
    disk.setFile(indexPath, JSON.stringify({ version: 2, totalVideos: 1, totalFolders: 0, lastIndexed: 5 }));
    const patched = await patchFolderIndex(folder, { rejectDirectory: '/no' });
    expect([patched.version, patched.lastIndexed, patched.updated]).toEqual([2, 5, 1000]);
    vi.setSystemTime(2000);
    const synced = await syncFolderIndex(folder, { totalVideos: 1, totalFolders: 0 });
    expect([synced.version, synced.lastIndexed, synced.rejectDirectory]).toEqual([1, 2000, '/no']);
    expect(stored()).toEqual(synced);
  });

  it('keeps a hand-added member after rejectDirectory through every update', async () => {
    disk.setFile(indexPath, '{"note":"mine","totalVideos":1}');
    await patchFolderIndex(folder, { destinationFolders: { '/Keep': {} } });
    await syncFolderIndex(folder, { totalVideos: 4, totalFolders: 0 });
    const keys = Object.keys(stored());
    expect(keys.slice(-2)).toEqual(['rejectDirectory', 'note']);
    expect(stored().note).toBe('mine');
  });

  it("keeps the file's order of integer-like member names a person added", async () => {
    disk.setFile(
      indexPath,
      '{"note":"mine","42":"answer","totalVideos":1,"destinationFolders":{"/Keep":{},"7":{},"/Best":{"2":1,"a":2}}}',
    );
    // Member names in the order the written text holds them, at every level.
    const names = () => [...(disk.text(indexPath) ?? '').matchAll(/^\s*"([^"]*)":/gm)].map((m) => m[1]);
    const before = [
      'description',
      'version',
      'firstIndexed',
      'lastIndexed',
      'updated',
      'totalVideos',
      'totalFolders',
      'destinationFolders',
      '/Keep',
      '7',
      '/Best',
      '2',
      'a',
    ];
    await changeRejectDirectory(folder, '/r');
    expect(names()).toEqual([...before, 'rejectDirectory', 'note', '42']);
    await connectDestination(folder, '/New');
    expect(names()).toEqual([...before, '/New', 'rejectDirectory', 'note', '42']);
    await disconnectDestination(folder, '/Keep');
    await syncFolderIndex(folder, { totalVideos: 2, totalFolders: 0 });
    expect(names()).toEqual([
      ...before.slice(0, 8),
      '7',
      '/Best',
      '2',
      'a',
      '/New',
      'rejectDirectory',
      'note',
      '42',
    ]);
    expect(stored()['42']).toBe('answer');
  });

  it('always writes a patch holding an object, even an equal one', async () => {
    await patchFolderIndex(folder, { destinationFolders: {} });
    await patchFolderIndex(folder, { destinationFolders: {} });
    expect(writes()).toHaveLength(2);
  });
});

describe('unreadable index', () => {
  it.each(['[]', 'null', '5', '{"broken":'])(
    'sets %j aside before replacing it with defaults',
    async (text) => {
      disk.setFile(indexPath, text);
      expect(await loadFolderIndex(folder)).toEqual(defaultFolderIndex(1000));
      expect(errors).toHaveBeenCalledWith(
        'Failed to parse .derur, falling back to defaults:',
        expect.any(Error),
      );
      expect(disk.text(indexPath)).toBe(text);

      vi.setSystemTime(4242);
      await syncFolderIndex(folder, { totalVideos: 1, totalFolders: 0 });
      expect(disk.text(`${indexPath}.corrupt-4242`)).toBe(text);
      expect(stored()).toEqual(overlay(defaultFolderIndex(4242), { totalVideos: 1 }));
    },
  );

  it('writes no backup of an empty file', async () => {
    disk.setFile(indexPath, '');
    await syncFolderIndex(folder, { totalVideos: 0, totalFolders: 0 });
    expect(disk.list(folder)).toEqual([indexPath]);
    expect(stored()).toEqual(defaultFolderIndex(1000));
  });

  it('leaves the file as it is and reports the failure when it cannot be set aside', async () => {
    disk.setFile(indexPath, 'not json');
    disk.failNext('rename', 'Permission denied (os error 13)', `${indexPath}.corrupt-1000`);
    const update = patchFolderIndex(folder, { rejectDirectory: '/r' });
    await expect(update).rejects.toBeInstanceOf(FolderIndexWriteError);
    await expect(update).rejects.toMatchObject({ record: { rejectDirectory: '/r' } });
    expect(disk.text(indexPath)).toBe('not json');
    expect(errors).toHaveBeenCalledWith('Could not back up corrupt .derur:', expect.any(Error));
  });
});

describe('failures', () => {
  it('reports a failed write with the unsaved record and keeps the old content', async () => {
    disk.setFile(indexPath, '{"totalVideos":1}');
    disk.readOnly.add(folder);
    const update = connectDestination(folder, '/Keep');
    await expect(update).rejects.toThrow(/^Could not write \.derur: Permission denied \(os error 13\)$/);
    await expect(update).rejects.toMatchObject({ record: { destinationFolders: { '/Keep': {} } } });
    expect(disk.text(indexPath)).toBe('{"totalVideos":1}');
    expect(errors).toHaveBeenCalledWith(
      'Could not write .derur (folder may be read-only):',
      expect.objectContaining({ message: 'Permission denied (os error 13)' }),
    );
  });

  // The unsaved record lasts as long as the page, so these use folders of their own.
  it('keeps every change of a folder whose index cannot be written until a write succeeds', async () => {
    const folder = '/home/ana/read-only';
    const indexPath = `${folder}/.velmarinth.derur`;
    const stored = () => JSON.parse(disk.text(indexPath) ?? 'null') as Record<string, unknown>;
    disk.addDir(folder);
    disk.setFile(indexPath, '{"totalVideos":1}');
    disk.readOnly.add(folder);
    await expect(connectDestination(folder, '/Keep')).rejects.toBeInstanceOf(FolderIndexWriteError);
    await expect(changeRejectDirectory(folder, '/Trash')).rejects.toMatchObject({
      record: { destinationFolders: { '/Keep': {} }, rejectDirectory: '/Trash' },
    });
    // An unchanged sync and a repeated connect build on the unsaved record and try no write.
    const before = writes().length;
    await syncFolderIndex(folder, { totalVideos: 1, totalFolders: 0 });
    expect(await connectDestination(folder, '/Keep')).toMatchObject({ added: false });
    expect(writes()).toHaveLength(before);
    expect(await loadFolderIndex(folder)).toMatchObject({
      destinationFolders: { '/Keep': {} },
      rejectDirectory: '/Trash',
    });

    disk.readOnly.delete(folder);
    await connectDestination(folder, '/Best');
    expect(stored()).toMatchObject({
      totalVideos: 1,
      destinationFolders: { '/Keep': {}, '/Best': {} },
      rejectDirectory: '/Trash',
    });
  });

  it('builds on the unsaved record of a folder whatever spelling changed it', async () => {
    const folder = '/home/ana/read-only-linked';
    disk.addDir(folder).addLink('/home/ana/to-read-only', folder);
    disk.setFile(`${folder}/.velmarinth.derur`, '{"totalVideos":1}');
    disk.readOnly.add(folder);
    await expect(connectDestination('/home/ana/to-read-only', '/Keep')).rejects.toBeInstanceOf(
      FolderIndexWriteError,
    );
    await expect(connectDestination(folder, '/Best')).rejects.toMatchObject({
      record: { destinationFolders: { '/Keep': {}, '/Best': {} } },
    });
  });

  it('keeps a change whose write failed after the unreadable index was set aside', async () => {
    // A full drive: the rename that sets the file aside needs no room, the new index does.
    const folder = '/home/ana/full';
    const indexPath = `${folder}/.velmarinth.derur`;
    disk.addDir(folder);
    disk.setFile(indexPath, 'not json');
    disk.failNext('write_text_file', 'No space left on device (os error 28)', indexPath);
    await expect(connectDestination(folder, '/Keep')).rejects.toBeInstanceOf(FolderIndexWriteError);
    expect(disk.text(`${indexPath}.corrupt-1000`)).toBe('not json');
    expect(disk.text(indexPath)).toBeUndefined();

    disk.failNext('write_text_file', 'No space left on device (os error 28)', indexPath);
    await expect(connectDestination(folder, '/Best')).rejects.toMatchObject({
      record: { destinationFolders: { '/Keep': {}, '/Best': {} } },
    });
    expect(await loadFolderIndex(folder)).toMatchObject({ destinationFolders: { '/Keep': {}, '/Best': {} } });
  });

  it('lets an index rewritten by someone else win over the unsaved record', async () => {
    const folder = '/home/ana/shared';
    const indexPath = `${folder}/.velmarinth.derur`;
    disk.addDir(folder);
    disk.setFile(indexPath, '{"totalVideos":1}');
    disk.readOnly.add(folder);
    await expect(connectDestination(folder, '/Keep')).rejects.toBeInstanceOf(FolderIndexWriteError);
    disk.setFile(indexPath, '{"totalVideos":7}');
    expect(await loadFolderIndex(folder)).toMatchObject({ totalVideos: 7, destinationFolders: {} });
  });

  it.each(['exists', 'read_text_file'])('fails the update and writes nothing when %s fails', async (op) => {
    disk.setFile(indexPath, '{}');
    disk.failNext(op, 'Input/output error (os error 5)');
    await expect(syncFolderIndex(folder, { totalVideos: 1, totalFolders: 0 })).rejects.toThrow(
      'Input/output error (os error 5)',
    );
    expect(writes()).toHaveLength(0);
  });
});

describe('write queue', () => {
  it('runs the updates of one folder in request order whatever its spelling; other folders overlap', async () => {
    disk.addDir('/home/ana/Clips');
    const order: string[] = [];
    const release = disk.hold('exists', '/home/ana/Clips/.velmarinth.derur');
    const first = patchFolderIndex('/home/ana/Clips', { a: 1 }).then(() => order.push('Clips'));
    const second = patchFolderIndex('/home/ana/Clips//', { b: 2 }).then(() => order.push('Clips//'));
    const other = patchFolderIndex('/home/ana/clips', { c: 3 }).then(() => order.push('clips'));
    await other;
    await flush();
    expect(order).toEqual(['clips']);
    expect(
      bridge
        .callsTo('plugin:fs|exists')
        .map((c) => c.args.path)
        .sort(),
    ).toEqual(['/home/ana/Clips/.velmarinth.derur', indexPath]);
    release();
    await Promise.all([first, second]);
    expect(order).toEqual(['clips', 'Clips', 'Clips//']);
    const index = await loadFolderIndex('/home/ana/Clips/');
    expect([index.a, index.b]).toEqual([1, 2]);
  });

  it.each([
    ['a link to it', '/home/ana/link-to-clips'],
    ['a link inside it', `${folder}/self`],
  ])('runs the updates of a folder and of %s one after another', async (_, spelling) => {
    disk.addLink('/home/ana/link-to-clips', folder).addLink(`${folder}/self`, folder);
    disk.setFile(indexPath, serializeFolderIndex(overlay(defaultFolderIndex(500), { totalVideos: 2 })));
    const before = JSON.parse(disk.text(indexPath)!) as Record<string, unknown>;
    await Promise.all([
      syncFolderIndex(folder, { totalVideos: 3, totalFolders: 1 }, { force: true }),
      connectDestination(spelling, '/Keep'),
      changeRejectDirectory(`${spelling}/`, '/Trash'),
      connectDestination(folder, '/Best'),
    ]);
    expect(stored()).toEqual({
      ...before,
      lastIndexed: 1000,
      updated: 1000,
      totalVideos: 3,
      totalFolders: 1,
      destinationFolders: { '/Keep': {}, '/Best': {} },
      rejectDirectory: '/Trash',
    });
  });

  it('keeps both of two destination changes made at once', async () => {
    await Promise.all([
      connectDestination(folder, '/Keep'),
      connectDestination(folder, 'file:///mnt/archive'),
      changeRejectDirectory(folder, '/Trash'),
    ]);
    expect(stored().destinationFolders).toEqual({ '/Keep': {}, 'file:///mnt/archive': {} });
    expect(Object.keys(stored().destinationFolders as object)).toEqual(['/Keep', 'file:///mnt/archive']);
    expect(stored().rejectDirectory).toBe('/Trash');

    await Promise.all([disconnectDestination(folder, '/Keep'), connectDestination(folder, '/Best')]);
    expect(Object.keys(stored().destinationFolders as object)).toEqual(['file:///mnt/archive', '/Best']);
  });

  it('connects a key once: a key already there writes nothing and says so', async () => {
    const first = await connectDestination(folder, '/Keep');
    expect(first).toMatchObject({ added: true, index: { destinationFolders: { '/Keep': {} } } });
    expect(writes()).toHaveLength(1);
    const again = await connectDestination(`${folder}/`, '/Keep');
    expect(again).toEqual({ added: false, index: first.index });
    expect(writes()).toHaveLength(1);
  });

  it('answers the previous rejects folder, "/reject" when the index had none', async () => {
    const first = await changeRejectDirectory(folder, '/Trash');
    const second = await changeRejectDirectory(folder, '/Bin');
    expect([first.previous, second.previous, second.index.rejectDirectory]).toEqual([
      '/reject',
      '/Trash',
      '/Bin',
    ]);
  });

  it('loads the index after the updates already queued for the folder', async () => {
    const release = disk.hold('write_text_file');
    const update = patchFolderIndex(folder, { rejectDirectory: '/Later' });
    const load = loadFolderIndex(`${folder}/`);
    await flush();
    release();
    await update;
    expect((await load).rejectDirectory).toBe('/Later');
  });
});
