import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeBridge } from '../platform/fake';
import type { MemoryFs as MemoryFsClass } from '../folder-data/memory-fs.test-support';

type Thumbnails = typeof import('./thumbnails');
type Manifest = typeof import('./manifest');

const cache = '/cache/org.velmarinth.app';
const thumbs = `${cache}/video-thumbs`;

let bridge: FakeBridge;
let disk: MemoryFsClass;
let thumbnails: Thumbnails;
let manifest: Manifest;

beforeAll(async () => {
  await import('./manifest');
}, 60_000);

beforeEach(async () => {
  // A fresh page: new module state, and a bridge installed in the new modules.
  vi.resetModules();
  bridge = (await import('../platform/fake')).installFakeBridge();
  const { MemoryFs } = await import('../folder-data/memory-fs.test-support');
  disk = new MemoryFs(bridge).addDir(cache);
  bridge
    .handle('plugin:path|resolve_directory', () => cache)
    .handle('plugin:path|join', ({ paths }) => paths.join('/'));
  thumbnails = await import('./thumbnails');
  manifest = await import('./manifest');
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('hashString', () => {
  it.each([
    ['', '0'],
    ['a', '61'],
    ['abc', '17862'],
    ['C:/Videos/clip.mp4', 'e5bf2252'],
    ['C:\\Videos\\clip.mp4', '9c6aa5b2'],
    ['\u{1F600}', (0xd83d * 31 + 0xde00).toString(16)],
  ])('hashes %j to %s', (text, hash) => expect(thumbnails.hashString(text)).toBe(hash));
});

describe('the thumbnail cache', () => {
  it('creates the cache folder once for concurrent first callers, and keeps a failure', async () => {
    const [a, b] = await Promise.all([thumbnails.thumbnailCacheDir(), thumbnails.thumbnailCacheDir()]);
    expect(a).toEqual({ folder: thumbs, separator: '/' });
    expect(b).toBe(a);
    expect(disk.dirs.has(thumbs)).toBe(true);
    expect(bridge.callsTo('plugin:fs|mkdir')).toHaveLength(1);

    vi.resetModules();
    (await import('../platform/transport')).setTransport(bridge);
    const fresh = await import('./thumbnails');
    disk.dirs.delete(thumbs);
    disk.failNext('mkdir', 'Permission denied (os error 13)');
    await expect(fresh.thumbnailCacheDir()).rejects.toThrow('Permission denied');
    await expect(fresh.findThumbnail('/c/a.mp4')).rejects.toThrow('Permission denied');
    expect(bridge.callsTo('plugin:fs|mkdir')).toHaveLength(2);
  });

  it('finds a thumbnail on disk, and trusts one written in this page life without asking', async () => {
    const path = `${thumbs}/${thumbnails.hashString('/c/a.mp4')}.jpg`;
    expect(await thumbnails.findThumbnail('/c/a.mp4')).toBeNull();
    expect(await thumbnails.saveThumbnail('/c/a.mp4', new Blob([new Uint8Array([0xff, 0xd8, 0xff])]))).toBe(
      path,
    );
    expect([...disk.files.get(path)!]).toEqual([0xff, 0xd8, 0xff]);
    const asked = bridge.callsTo('plugin:fs|exists').length;
    expect(await thumbnails.findThumbnail('/c/a.mp4')).toBe(path);
    expect(bridge.callsTo('plugin:fs|exists')).toHaveLength(asked);
    expect(thumbnails.writtenThumbnails.has(path)).toBe(true);
  });

  it('makes the cache folder again when it was removed while the program runs (a cache cleaner)', async () => {
    await thumbnails.thumbnailCacheDir();
    disk.dirs.delete(thumbs);
    const image = new Blob([new Uint8Array([0xff, 0xd8, 0xff])]);
    const path = await thumbnails.saveThumbnail('/c/a.mp4', image);
    expect([...disk.files.get(path)!]).toEqual([0xff, 0xd8, 0xff]);

    vi.useFakeTimers();
    disk.dirs.delete(thumbs);
    await manifest.loadBlurhashManifest('/c');
    manifest.setManifestEntry('/c', 'a.mp4', 'hash-a');
    await vi.advanceTimersByTimeAsync(manifest.manifestWriteDelayMs);
    expect(disk.text(await manifest.manifestPath('/c'))).toBe('{"a.mp4":"hash-a"}');

    // Any other failure is the write's own: the folder is there, nothing is made.
    disk.failNext('write_file', 'No space left on device (os error 28)');
    await expect(thumbnails.saveThumbnail('/c/b.mp4', image)).rejects.toThrow('No space left');
    expect(bridge.callsTo('plugin:fs|mkdir')).toHaveLength(3);
  });

  it('gives up on a clip whose video element never answers, and releases the element', async () => {
    vi.useFakeTimers();
    const load = vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => undefined);
    const grab = thumbnails.grabThumbnail('/c/stalled.mp4', (p) => `http://media${p}`);
    const outcome = grab.catch((error: Error) => error.message);
    await vi.advanceTimersByTimeAsync(14_999);
    expect(load).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toBe('Timed out after 15 s loading video: /c/stalled.mp4');
    expect(load).toHaveBeenCalledTimes(1);
    expect((load.mock.contexts[0] as HTMLVideoElement).hasAttribute('src')).toBe(false);
  });

  it('releases the element when the grab is stopped, also when stopped before it began', async () => {
    const load = vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => undefined);
    const stop = new AbortController();
    const grab = thumbnails.grabThumbnail(
      '/c/a.mp4',
      (p) => `http://media${p}`,
      undefined,
      320,
      15_000,
      stop.signal,
    );
    stop.abort(new Error('left the view'));
    await expect(grab).rejects.toThrow('left the view');
    expect(load).toHaveBeenCalledTimes(1);
    expect((load.mock.contexts[0] as HTMLVideoElement).hasAttribute('src')).toBe(false);

    const early = thumbnails.grabThumbnail(
      '/c/b.mp4',
      (p) => `http://media${p}`,
      undefined,
      320,
      15_000,
      stop.signal,
    );
    await expect(early).rejects.toThrow('left the view');
    expect(load).toHaveBeenCalledTimes(2);
  });

  it('fails a grab with the clip path when the element reports an error', async () => {
    vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => undefined);
    let element: HTMLVideoElement | null = null;
    const create = document.createElement.bind(document);
    vi.spyOn(document, 'createElement').mockImplementation((name: string) => {
      const made = create(name);
      if (name === 'video') element = made as HTMLVideoElement;
      return made;
    });
    const grab = thumbnails.grabThumbnail('/c/broken.mp4', (p) => `http://media${p}`);
    expect(element!.crossOrigin).toBe('anonymous');
    expect(element!.muted).toBe(true);
    expect(element!.preload).toBe('metadata');
    expect(element!.getAttribute('src')).toBe('http://media/c/broken.mp4?still#t=1');
    element!.dispatchEvent(new Event('error'));
    await expect(grab).rejects.toThrow('Failed to load video: /c/broken.mp4');
    expect(element!.hasAttribute('src')).toBe(false);
  });
});

describe('blurhash manifests', () => {
  const folder = '/home/ana/Clips';
  const file = () => `${thumbs}/manifest-${thumbnails.hashString(folder)}.json`;
  const writes = () => bridge.callsTo('plugin:fs|write_text_file').filter((c) => c.args.path === file());

  beforeEach(() => disk.addDir(thumbs));

  it('reads a folder once, also for two loads at the same time, and answers one object', async () => {
    disk.setFile(file(), '{"a.mp4":"hash-a","b.mp4":3}');
    const [first, second] = await Promise.all([
      manifest.loadBlurhashManifest(folder),
      manifest.loadBlurhashManifest(folder),
    ]);
    expect(second).toBe(first);
    expect(await manifest.loadBlurhashManifest(folder)).toBe(first);
    expect({ ...first }).toEqual({ 'a.mp4': 'hash-a' });
    expect(bridge.callsTo('plugin:fs|read_text_file')).toHaveLength(1);
  });

  it('writes once, 800 ms after the last of several changes, with every entry', async () => {
    vi.useFakeTimers();
    await manifest.loadBlurhashManifest(folder);
    manifest.setManifestEntry(folder, 'a.mp4', 'hash-a');
    await vi.advanceTimersByTimeAsync(300);
    manifest.setManifestEntry(folder, 'b.mp4', 'hash-b');
    await vi.advanceTimersByTimeAsync(300);
    manifest.setManifestEntry(folder, 'a.mp4', 'hash-a2');
    await vi.advanceTimersByTimeAsync(799);
    expect(writes()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(writes()).toHaveLength(1);
    expect(disk.text(file())).toBe('{"a.mp4":"hash-a2","b.mp4":"hash-b"}');
  });

  it('ends with the newest entries when a slow write is still running as the next one starts', async () => {
    vi.useFakeTimers();
    await manifest.loadBlurhashManifest(folder);
    const release = disk.hold('write_text_file', file());
    manifest.setManifestEntry(folder, 'a.mp4', 'hash-a');
    await vi.advanceTimersByTimeAsync(800);
    manifest.setManifestEntry(folder, 'b.mp4', 'hash-b');
    await vi.advanceTimersByTimeAsync(800);
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(JSON.parse(disk.text(file())!)).toEqual({ 'a.mp4': 'hash-a', 'b.mp4': 'hash-b' });
  });

  it('merges entries set before the load into what the file holds', async () => {
    vi.useFakeTimers();
    disk.setFile(file(), '{"old.mp4":"hash-old","a.mp4":"stale"}');
    manifest.setManifestEntry(folder, 'a.mp4', 'hash-a');
    await vi.advanceTimersByTimeAsync(800);
    expect(JSON.parse(disk.text(file())!)).toEqual({ 'old.mp4': 'hash-old', 'a.mp4': 'hash-a' });
    expect({ ...(await manifest.loadBlurhashManifest(folder)) }).toEqual({
      'old.mp4': 'hash-old',
      'a.mp4': 'hash-a',
    });
  });

  it.each([['{broken'], ['[1,2]'], ['"text"']])(
    'sets an unreadable manifest %s aside before writing a new one',
    async (content) => {
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
      vi.setSystemTime(5000);
      disk.setFile(file(), content);
      expect({ ...(await manifest.loadBlurhashManifest(folder)) }).toEqual({});
      manifest.setManifestEntry(folder, 'a.mp4', 'hash-a');
      await vi.advanceTimersByTimeAsync(800);
      expect(disk.text(`${file()}.corrupt-5800`)).toBe(content);
      expect(disk.text(file())).toBe('{"a.mp4":"hash-a"}');
    },
  );

  it('keeps a clip named "__proto__" as an ordinary entry', async () => {
    vi.useFakeTimers();
    disk.setFile(file(), '{"__proto__":"hash-p"}');
    const loaded = await manifest.loadBlurhashManifest(folder);
    expect(Object.keys(loaded)).toEqual(['__proto__']);
    manifest.setManifestEntry(folder, 'constructor', 'hash-c');
    await vi.advanceTimersByTimeAsync(800);
    expect(JSON.parse(disk.text(file())!)).toEqual(
      JSON.parse('{"__proto__":"hash-p","constructor":"hash-c"}'),
    );
  });
});

describe('deleting the stored thumbnails', () => {
  it('removes the stills and manifests it wrote, leaves other files, and forgets them', async () => {
    disk.addDir(thumbs);
    const still = await thumbnails.saveThumbnail('/c/a.mp4', new Blob([new Uint8Array([1])]));
    disk
      .setFile(`${thumbs}/manifest-1a2b.json`, '{}')
      .setFile(`${thumbs}/manifest-1a2b.json.corrupt-1700000000000`, '{')
      .setFile(`${thumbs}/notes.txt`, 'kept')
      .addDir(`${thumbs}/sub.jpg`);
    const { deleteStoredThumbnails } = await import('./delete-thumbnails');
    await deleteStoredThumbnails();
    expect(disk.list(thumbs)).toEqual([`${thumbs}/notes.txt`]);
    expect(disk.dirs.has(`${thumbs}/sub.jpg`)).toBe(true);
    expect(thumbnails.writtenThumbnails.size).toBe(0);
    expect(await thumbnails.findThumbnail('/c/a.mp4')).toBeNull();
    expect(still).toMatch(/\.jpg$/);
  });

  it('reports files that could not be removed', async () => {
    disk.addDir(thumbs).setFile(`${thumbs}/abc.jpg`, 'x').setFile(`${thumbs}/def.jpg`, 'x');
    disk.failNext('remove', 'Permission denied (os error 13)', `${thumbs}/abc.jpg`);
    const { deleteStoredThumbnails } = await import('./delete-thumbnails');
    await expect(deleteStoredThumbnails()).rejects.toThrow('1 of 2 files could not be removed');
    expect(disk.list(thumbs)).toEqual([`${thumbs}/abc.jpg`]);
  });
});

describe('blurhashToDataUrl', () => {
  it.each([[''], ['short'], ['LKO2?U%2Tw=w]~RBVZRi};RPxuw'], ['#KO2?U%2Tw=w]~RBVZRi};RPxuwH']])(
    'answers null for the invalid hash %j instead of failing',
    async (hash) => {
      const { blurhashToDataUrl } = await import('./blurhash');
      expect(blurhashToDataUrl(hash)).toBeNull();
    },
  );

  it('decodes a hash once while it is among the latest asked for, and again once it is not', async () => {
    const { blurhashToDataUrl, blurhashImagesKept } = await import('./blurhash');
    const context = {
      createImageData: (width: number, height: number) => ({
        data: new Uint8ClampedArray(width * height * 4),
      }),
      putImageData: () => {},
    };
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(
      context as unknown as CanvasRenderingContext2D,
    );
    let decoded = 0;
    vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockImplementation(
      () => `data:image/png,${decoded++}`,
    );
    // Distinct valid hashes: one hash with its average colour (characters 2 to 5, base 83) set to n.
    const digits = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz#$%*+,-.:;=?@[]^_{|}~';
    const base = 'LKO2?U%2Tw=w]~RBVZRi};RPxuwH';
    const hashOf = (n: number) =>
      base.slice(0, 2) +
      [83 ** 3, 83 ** 2, 83, 1].map((unit) => digits[Math.floor(n / unit) % 83]).join('') +
      base.slice(6);
    const first = blurhashToDataUrl(hashOf(0));
    const kept = hashOf(1);
    blurhashToDataUrl(kept);
    for (let n = 2; n <= blurhashImagesKept; n++) {
      blurhashToDataUrl(hashOf(n));
      // The second hash stays in use the whole time.
      expect(blurhashToDataUrl(kept)).toBe('data:image/png,1');
    }
    expect(decoded).toBe(blurhashImagesKept + 1);
    expect(blurhashToDataUrl(hashOf(0))).not.toBe(first);
    expect(decoded).toBe(blurhashImagesKept + 2);
    vi.restoreAllMocks();
  });
});
