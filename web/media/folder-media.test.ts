import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeBridge } from '../platform/fake';
import type { ProbeResult } from '../platform/commands';
import { createVideoEntry, updateEntries, type VideoEntry } from '../workspace/video-entry';
import type { GrabResult } from './thumbnails';

const grab = { fn: vi.fn<(path: string) => Promise<GrabResult>>() };

const folder = '/home/ana/Clips';
const cache = '/cache/org.velmarinth.app';
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

let bridge: FakeBridge;
let media: import('./folder-media.svelte').FolderMedia;
let videos: VideoEntry[];
let settings: typeof import('../shell/settings/settings.svelte');
let disk: import('../folder-data/memory-fs.test-support').MemoryFs;

/** A new clip, listed at the end of `videos`. */
const clip = (name: string) => {
  const entry = createVideoEntry(name, `${folder}/${name}`);
  videos.push(entry);
  return entry;
};
/** The listed entry of the clip's path, as updated since. */
const current = (entry: VideoEntry) => videos.find((video) => video.path === entry.path);

/** The folder media of `folder` over `videos`, grabbing through `grab.fn`, with the source's other members given. */
const newMedia = async (more: Partial<import('./folder-media.svelte').FolderMediaSource> = {}) => {
  const { FolderMedia } = await import('./folder-media.svelte');
  return new FolderMedia({
    folderPath: () => folder,
    videos: () => videos,
    updateVideos: (updates) => {
      videos = updateEntries(videos, updates);
    },
    grab: (path) => grab.fn(path),
    ...more,
  });
};

beforeAll(async () => {
  await import('./folder-media.svelte');
}, 60_000);

beforeEach(async () => {
  // A fresh page: new module state, and a bridge installed in the new modules.
  vi.resetModules();
  bridge = (await import('../platform/fake')).installFakeBridge();
  const { MemoryFs } = await import('../folder-data/memory-fs.test-support');
  disk = new MemoryFs(bridge).addDir(`${cache}/video-thumbs`);
  bridge
    .handle('plugin:path|resolve_directory', () => cache)
    .handle('plugin:path|join', ({ paths }) => paths.join('/'));
  settings = await import('../shell/settings/settings.svelte');
  videos = [];
  media = await newMedia();
  grab.fn.mockReset();
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('probeVideoEntry', () => {
  const answer = (result: Partial<ProbeResult>): ProbeResult => ({
    duration: null,
    width: null,
    height: null,
    bitrate: null,
    ...result,
  });

  it('asks once per path however often it is called before the answer', async () => {
    let release!: () => void;
    bridge.handle('probe_media', async () => {
      await new Promise<void>((resolve) => (release = resolve));
      return answer({ duration: 12.5, width: 1920, height: 1080 });
    });
    const entry = clip('a.mp4');
    const calls = [media.probeVideoEntry(entry), media.probeVideoEntry(entry), media.probeVideoEntry(entry)];
    await settle();
    release();
    await Promise.all(calls);
    expect(bridge.callsTo('probe_media')).toHaveLength(1);
    expect(current(entry)).toMatchObject({ duration: 12.5, width: 1920, height: 1080 });
    await media.probeVideoEntry(entry);
    await media.probeVideoEntry(null);
    expect(bridge.callsTo('probe_media')).toHaveLength(1);
  });

  it.each([
    [
      'a container answer without a duration is final',
      answer({ width: 1920, height: 1080 }),
      null,
      { duration: null, width: 1920, height: 1080 },
      0,
    ],
    [
      'ffprobe answers when the container reader fails',
      'unsupported container: .xyz',
      answer({ duration: 12.5 }),
      { duration: 12.5, width: null, height: null },
      1,
    ],
    [
      'a frame side of 0 is stored as null',
      answer({ duration: 3, width: 0, height: 0 }),
      null,
      { duration: 3, width: null, height: null },
      0,
    ],
    [
      'both probes failing leave nulls',
      'broken',
      'ffprobe returned no usable metadata',
      { duration: null, width: null, height: null },
      1,
    ],
  ] as const)('%s', async (_case, container, ffprobe, fields, ffprobeCalls) => {
    bridge.handle('probe_media', () => {
      if (typeof container === 'string') throw container;
      return container;
    });
    bridge.handle('probe_media_ffprobe', () => {
      if (ffprobe === null || typeof ffprobe === 'string') throw ffprobe;
      return ffprobe;
    });
    const entry = clip('a.xyz');
    await media.probeVideoEntry(entry);
    expect(current(entry)).toMatchObject(fields);
    expect(bridge.callsTo('probe_media_ffprobe')).toHaveLength(ffprobeCalls);
    await media.probeVideoEntry(entry);
    expect(bridge.callsTo('probe_media')).toHaveLength(1);
  });

  it('runs at most 32 probes at once', async () => {
    let running = 0;
    let most = 0;
    bridge.handle('probe_media', async () => {
      most = Math.max(most, ++running);
      await settle();
      running--;
      return answer({ duration: 1, width: 2, height: 2 });
    });
    videos = Array.from({ length: 100 }, (_, i) => clip(`c${i}.mp4`));
    await media.probeMissingDurations();
    expect(most).toBe(32);
    expect(videos.every((v) => v.duration === 1)).toBe(true);
  });
});

describe('probeMissingDurations', () => {
  it('counts the probes of clips without a duration and clears the count at the end', async () => {
    const releases: (() => void)[] = [];
    bridge.handle('probe_media', async () => {
      await new Promise<void>((resolve) => releases.push(resolve));
      return { duration: 4, width: 1, height: 1, bitrate: null };
    });
    videos = [clip('a.mp4'), { ...clip('b.mp4'), duration: 2 }, clip('c.mp4')];
    const run = media.probeMissingDurations();
    expect(media.durationProbeProgress).toEqual({ done: 0, total: 2 });
    await settle();
    releases.shift()!();
    await settle();
    expect(media.durationProbeProgress).toEqual({ done: 1, total: 2 });

    media.cancelDurationProbes();
    expect(media.durationProbeProgress).toBeNull();
    releases.shift()!();
    await run;
    expect(media.durationProbeProgress).toBeNull();
    expect(videos.map((v) => v.duration)).toEqual([4, 2, 4]);
  });

  it('sets no count when every clip has a duration', async () => {
    videos = [{ ...clip('a.mp4'), duration: 2 }];
    await media.probeMissingDurations();
    expect(media.durationProbeProgress).toBeNull();
    expect(bridge.calls).toHaveLength(0);
  });
});

describe('statFolderEntries', () => {
  it('merges sizes, dates and read-only flags into clips without a size, dates falling back to modified', async () => {
    bridge.handle('stat_dir', () => [
      { name: 'a.mp4', size: 10, modified: 2000, created: 1000, readonly: false },
      { name: 'b.mp4', size: 20, modified: 3000, created: null, readonly: true },
      { name: 'c.mp4', size: 30, modified: 4000, created: 4000, readonly: false },
    ]);
    videos = [clip('a.mp4'), clip('b.mp4'), { ...clip('c.mp4'), size: 99 }, clip('gone.mp4')];
    await media.statFolderEntries();
    expect(bridge.callsTo('stat_dir')[0]?.args).toEqual({ path: folder });
    expect(videos[0]).toMatchObject({
      size: 10,
      created: 1000,
      modified: 2000,
      readOnly: false,
    });
    expect(videos[1]).toMatchObject({
      size: 20,
      created: 3000,
      modified: 3000,
      readOnly: true,
    });
    expect(videos[2]).toMatchObject({ size: 99, created: null });
    expect(videos[3]?.size).toBeNull();
  });

  it('sends nothing when every clip has a size, and drops an answer overtaken by a newer run', async () => {
    videos = [{ ...clip('a.mp4'), size: 1 }];
    await media.statFolderEntries();
    expect(bridge.callsTo('stat_dir')).toHaveLength(0);

    const answers: ((size: number) => void)[] = [];
    bridge.handle(
      'stat_dir',
      () =>
        new Promise((resolve) =>
          answers.push((size) =>
            resolve([{ name: 'b.mp4', size, modified: 1, created: 1, readonly: false }]),
          ),
        ),
    );
    videos = [clip('b.mp4')];
    const first = media.statFolderEntries();
    const second = media.statFolderEntries();
    await settle();
    answers[1]!(2);
    await second;
    answers[0]!(1);
    await first;
    expect(videos[0]?.size).toBe(2);
  });

  it('logs a failed statistics call and changes nothing', async () => {
    bridge.handle('stat_dir', () => {
      throw 'failed to read folder /home/ana/Clips: No such file or directory (os error 2)';
    });
    videos = [clip('a.mp4')];
    await media.statFolderEntries();
    expect(console.error).toHaveBeenCalledWith(
      'Failed to stat folder:',
      expect.stringContaining('os error 2'),
    );
    expect(videos[0]?.size).toBeNull();
  });
});

describe('generateEntryThumbnail', () => {
  const jpeg = () => new Blob([new Uint8Array([0xff, 0xd8])]);
  const thumbPath = async (path: string) => (await import('./thumbnails')).thumbnailPath(path);
  const urlOf = (path: string) => `http://127.0.0.1:1/fake/${encodeURIComponent(path)}`;

  it('uses a cached thumbnail without grabbing', async () => {
    const entry = clip('a.mp4');
    disk.setFile(await thumbPath(entry.path), 'jpeg');
    await media.generateEntryThumbnail(entry);
    expect(current(entry)?.thumb).toBe(urlOf(await thumbPath(entry.path)));
    expect(grab.fn).not.toHaveBeenCalled();
  });

  it('grabs, saves and records the blurhash in the manifest', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    grab.fn.mockResolvedValue({ blob: jpeg(), blurhash: 'LKO2?U%2Tw=w]~RBVZRi};RPxuwH' });
    const entry = clip('a.mp4');
    await media.generateEntryThumbnail(entry);
    expect(current(entry)?.thumb).toBe(urlOf(await thumbPath(entry.path)));
    expect(current(entry)?.blurhash).toBe('LKO2?U%2Tw=w]~RBVZRi};RPxuwH');
    expect([...disk.files.get(await thumbPath(entry.path))!]).toEqual([0xff, 0xd8]);
    await vi.advanceTimersByTimeAsync(800);
    const { hashString } = await import('./thumbnails');
    expect(disk.text(`${cache}/video-thumbs/manifest-${hashString(folder)}.json`)).toBe(
      '{"a.mp4":"LKO2?U%2Tw=w]~RBVZRi};RPxuwH"}',
    );
  });

  it('stores no blurhash while blurhash is off, and starts nothing while thumbnails are off', async () => {
    grab.fn.mockResolvedValue({ blob: jpeg() });
    settings.appSettings.thumbnailBlurhash = false;
    const entry = clip('a.mp4');
    await media.generateEntryThumbnail(entry);
    expect(current(entry)?.thumb).not.toBeNull();
    expect(current(entry)?.blurhash).toBeNull();

    settings.appSettings.thumbnailDisplay = false;
    const other = clip('b.mp4');
    const calls = bridge.calls.length;
    await media.generateEntryThumbnail(other);
    expect(bridge.calls).toHaveLength(calls);
    expect(grab.fn).toHaveBeenCalledTimes(1);
  });

  it('marks a clip that cannot be grabbed as failed and does not try it again', async () => {
    grab.fn.mockRejectedValue(new Error('Video has invalid dimensions'));
    const entry = clip('song.mp4');
    const before = media.failedThumbnails;
    await media.generateEntryThumbnail(entry);
    expect(console.warn).toHaveBeenCalledWith(
      'Thumbnail unavailable for "song.mp4"',
      new Error('Video has invalid dimensions'),
    );
    expect(media.failedThumbnails).not.toBe(before);
    expect([...media.failedThumbnails]).toEqual([entry.path]);
    await media.generateEntryThumbnail(entry);
    expect(grab.fn).toHaveBeenCalledTimes(1);
  });

  it('runs at most 8 grabs at once and one step per clip', async () => {
    let running = 0;
    let most = 0;
    grab.fn.mockImplementation(async () => {
      most = Math.max(most, ++running);
      await settle();
      running--;
      return { blob: jpeg() };
    });
    const entries = Array.from({ length: 20 }, (_, i) => clip(`c${i}.mp4`));
    await Promise.all([...entries, ...entries].map((entry) => media.generateEntryThumbnail(entry)));
    expect(most).toBe(8);
    expect(grab.fn).toHaveBeenCalledTimes(20);
  });

  it('starts a grab only when the source lets it, and skips a clip no longer wanted by then', async () => {
    grab.fn.mockResolvedValue({ blob: jpeg() });
    let letStart = () => {};
    const keysAtRest = new Promise<void>((resolve) => (letStart = resolve));
    const wanted = new Set([`${folder}/a.mp4`, `${folder}/b.mp4`]);
    media = await newMedia({
      thumbnailWanted: (entry) => wanted.has(entry.path),
      grabMayStart: () => keysAtRest,
    });
    const [a, b] = [clip('a.mp4'), clip('b.mp4')];
    const steps = [media.generateEntryThumbnail(a), media.generateEntryThumbnail(b)];
    for (let i = 0; i < 10; i++) await settle();
    expect(grab.fn).not.toHaveBeenCalled();

    // The view moved on from b while the keys were held.
    wanted.delete(b.path);
    letStart();
    await Promise.all(steps);
    expect(grab.fn.mock.calls).toEqual([[a.path]]);
    expect(current(a)?.thumb).not.toBeNull();
    expect(current(b)?.thumb).toBeNull();
    expect(media.failedThumbnails.size).toBe(0);
  });

  it('grabs a thumbnail that fails to show once more, then marks it failed', async () => {
    grab.fn.mockResolvedValue({ blob: jpeg() });
    const entry = clip('a.mp4');
    disk.setFile(await thumbPath(entry.path), 'not a jpeg');
    await media.generateEntryThumbnail(entry);
    expect(grab.fn).not.toHaveBeenCalled();

    await media.thumbnailLoadFailed(entry);
    expect(grab.fn).toHaveBeenCalledTimes(1);
    expect(current(entry)?.thumb).not.toBeNull();
    expect([...disk.files.get(await thumbPath(entry.path))!]).toEqual([0xff, 0xd8]);

    await media.thumbnailLoadFailed(entry);
    expect(grab.fn).toHaveBeenCalledTimes(1);
    expect(current(entry)?.thumb).toBeNull();
    expect(media.failedThumbnails.has(entry.path)).toBe(true);
  });
});
