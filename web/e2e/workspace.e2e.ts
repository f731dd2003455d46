// Opening folders in the real program: the home tab and the tab strip, the
// tab's clips, the index file and userData.json, the folder watcher, and the
// thumbnail and media-information work on ffmpeg-made clips.
import { execFileSync } from 'node:child_process';
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  rmSync,
  statSync,
  unlinkSync,
  writeFileSync,
} from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ffmpeg } from './clips';
import { repoRoot, sleep, startApp, tempFolder, waitFor, type App } from './harness';
import { hashString } from '../media/thumbnails';
import { entryValue, pageBundle } from './page-bundle';

const shots = join(repoRoot, 'build', 'e2e-screenshots');
const appFolder = 'org.velmarinth.app';

/** A two-second H.264 clip of an ffmpeg test pattern. */
function h264Clip(file: string, pattern: string, size: string): void {
  ffmpeg(
    '-f',
    'lavfi',
    '-i',
    `${pattern}=size=${size}:rate=25:duration=2`,
    '-c:v',
    'libx264',
    '-pix_fmt',
    'yuv420p',
    file,
  );
}

/** A folder of clips of every kind the workspace meets, and things that are not clips. */
function makeClips(folder: string): void {
  h264Clip(join(folder, 'clip.mp4'), 'testsrc', '1280x720');
  h264Clip(join(folder, 'clip.mkv'), 'testsrc2', '640x360');
  ffmpeg(
    '-f',
    'lavfi',
    '-i',
    'testsrc=size=320x240:rate=25:duration=2',
    '-c:v',
    'libvpx',
    '-b:v',
    '300k',
    join(folder, 'clip.webm'),
  );
  ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=440:duration=3', '-c:a', 'aac', join(folder, 'tone.aac'));
  writeFileSync(join(folder, 'broken.mp4'), Buffer.alloc(4096, 0x5a));
  execFileSync('mkfifo', [join(folder, 'pipe.mp4')]);
  writeFileSync(join(folder, 'notes.txt'), 'not a clip');
  mkdirSync(join(folder, 'Keep'));
}

interface TabView {
  scanning: boolean;
  folders: string[];
  derur: Record<string, unknown> | null;
  videos: { name: string; path: string; thumb: string | null }[];
}

/** Runs one operation of the injected test entry; answers its value or throws its error text. */
function run<T>(app: App, operation: string, ...args: unknown[]): Promise<T> {
  return entryValue<T>(app, '__workspaceTest', operation, args);
}

async function withEntry(app: App): Promise<App> {
  await app.script(await pageBundle('e2e/workspace-entry.ts'));
  return app;
}

const names = (tab: TabView) => tab.videos.map((v) => v.name).sort();

describe('opening and watching folders', () => {
  let app: App;
  let folder: string;
  let cacheHome: string;
  let dataHome: string;

  beforeAll(async () => {
    folder = tempFolder('workspace');
    makeClips(folder);
    // Own program folders, so that they outlive the first start.
    cacheHome = tempFolder('workspace-cache');
    dataHome = tempFolder('workspace-data');
    app = await withEntry(await startApp({ cacheHome, dataHome }));
  });
  afterAll(async () => {
    await app?.quit();
    for (const dir of [folder, cacheHome, dataHome]) if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it('recognises the types that WebKitGTK and GStreamer accept', async () => {
    // Every family but Wave ("audio/wav" is refused as a media source).
    expect(await run<string[]>(app, 'recognised')).toEqual([
      'aac',
      'flac',
      'm4a',
      'm4v',
      'mkv',
      'mov',
      'mp3',
      'mp4',
      'oga',
      'ogg',
      'opus',
      'webm',
    ]);
  });

  it('lists only the clips, and writes the index file and userData.json', async () => {
    expect(await run<boolean>(app, 'open', folder)).toBe(true);
    const tab = await run<TabView>(app, 'tab', folder);
    expect(names(tab)).toEqual(['broken.mp4', 'clip.mkv', 'clip.mp4', 'clip.webm', 'tone.aac']);
    expect(tab.folders).toEqual([`${folder}/Keep`]);
    const index = JSON.parse(readFileSync(join(folder, '.velmarinth.derur'), 'utf8')) as Record<
      string,
      unknown
    >;
    expect(index).toMatchObject({
      version: 1,
      totalVideos: 5,
      totalFolders: 1,
      destinationFolders: {},
      rejectDirectory: '/reject',
    });
    expect(tab.derur).toEqual(index);
    const userData = readFileSync(join(dataHome, appFolder, 'userData.json'), 'utf8');
    expect(JSON.parse(userData)).toEqual({ recentPaths: [folder] });
    expect(userData).toBe(JSON.stringify({ recentPaths: [folder] }, null, 2));
  });

  it('follows files created and deleted by another program, and ignores its own index and log writes', async () => {
    await waitFor(() => run<number>(app, 'sentCount', 'plugin:fs|watch', folder), 'the watch to start');
    copyFileSync(join(folder, 'clip.webm'), join(folder, 'new.webm'));
    await waitFor(
      async () => names(await run<TabView>(app, 'tab', folder)).includes('new.webm'),
      'new.webm to appear',
    );
    unlinkSync(join(folder, 'clip.webm'));
    await waitFor(
      async () => !names(await run<TabView>(app, 'tab', folder)).includes('clip.webm'),
      'clip.webm to go',
    );
    const tab = await run<TabView>(app, 'tab', folder);
    expect(tab.videos.at(-1)?.name).toBe('new.webm');

    const listings = await run<number>(app, 'sentCount', 'plugin:fs|read_dir', folder);
    const batches = (await run<unknown[]>(app, 'watchBatches')).length;
    await run(app, 'ownWrites', folder);
    // Both files are written and their events delivered, without a new listing.
    await waitFor(async () => {
      const seen = (await run<{ paths: string[] }[][]>(app, 'watchBatches')).slice(batches).flat();
      const touched = seen.flatMap((event) => event.paths);
      return (
        touched.some((p) => p.endsWith('/.velmarinth.log')) &&
        touched.some((p) => p.endsWith('/.velmarinth.derur'))
      );
    }, 'the watcher to report the index and log writes');
    expect(await run<number>(app, 'sentCount', 'plugin:fs|read_dir', folder)).toBe(listings);
  });

  it("takes a still from the page's built-in warm-up clip", async () => {
    expect(await run<boolean>(app, 'warmUp')).toBe(true);
  });

  it('grabs thumbnails 320 pixels wide with blurhashes, and marks the broken and the audio-only clip failed', async () => {
    const result = await run<{
      grabs: number;
      failed: string[];
      thumbs: Record<string, string | null>;
      blurhashes: Record<string, string | null>;
    }>(app, 'thumbnails', folder);
    expect(result.failed.sort()).toEqual([`${folder}/broken.mp4`, `${folder}/tone.aac`]);
    const warnings = (await run<string[]>(app, 'takeConsole')).filter((line) =>
      line.startsWith('Thumbnail unavailable'),
    );
    expect(warnings.sort()).toEqual([
      `Thumbnail unavailable for "broken.mp4" Failed to load video: ${folder}/broken.mp4`,
      'Thumbnail unavailable for "tone.aac" Video has invalid dimensions',
    ]);

    const thumbs = join(cacheHome, appFolder, 'video-thumbs');
    for (const [name, width, height] of [
      ['clip.mp4', 320, 180],
      ['clip.mkv', 320, 180],
      ['new.webm', 320, 240],
    ] as const) {
      const file = join(thumbs, `${hashString(`${folder}/${name}`)}.jpg`);
      const [w, h, mean] = execFileSync('identify', ['-format', '%w %h %[fx:mean]', file], {
        encoding: 'utf8',
      })
        .split(' ')
        .map(Number);
      expect([name, w, h]).toEqual([name, width, height]);
      expect(mean).toBeGreaterThan(0.1); // the test pattern, not a black frame
      expect(result.thumbs[name]).toMatch(/^http:\/\/127\.0\.0\.[12]:\d+\//);
      expect(result.blurhashes[name]).toHaveLength(28);
    }
    const manifest = join(thumbs, `manifest-${hashString(folder)}.json`);
    // Written 800 ms after the last change: wait for the write that holds every entry.
    const stored = () =>
      Object.keys(JSON.parse(readFileSync(manifest, 'utf8')) as object)
        .sort()
        .join();
    await waitFor(
      async () => existsSync(manifest) && stored() === 'clip.mkv,clip.mp4,new.webm',
      'the blurhash manifest',
    );
  });

  it('fills sizes and durations, taking ffprobe for a clip the own reader refuses', async () => {
    await expect(app.invoke('probe_media', { path: join(folder, 'tone.aac') })).rejects.toBe(
      'unsupported container: .aac',
    );
    const info = await run<
      { name: string; size: number | null; duration: number | null; width: number | null }[]
    >(app, 'mediaInfo', folder);
    const byName = Object.fromEntries(info.map((row) => [row.name, row]));
    for (const name of ['clip.mp4', 'clip.mkv', 'new.webm', 'tone.aac', 'broken.mp4']) {
      expect(byName[name]?.size).toBe(statSync(join(folder, name)).size);
    }
    expect(byName['clip.mp4']).toMatchObject({ width: 1280 });
    expect(byName['clip.mp4']?.duration).toBeCloseTo(2, 0);
    expect(byName['clip.mkv']?.duration).toBeCloseTo(2, 0);
    expect(byName['tone.aac']?.duration).toBeCloseTo(3, 0);
    expect(byName['tone.aac']?.width).toBeNull();
    expect(byName['broken.mp4']).toMatchObject({ duration: null, width: null });
  });

  it('finds the stored thumbnails after a restart without grabbing', async () => {
    await app.quit();
    app = await withEntry(await startApp({ cacheHome, dataHome }));
    expect(await run<boolean>(app, 'open', folder)).toBe(true);
    const result = await run<{ grabs: number; thumbs: Record<string, string | null> }>(
      app,
      'thumbnails',
      folder,
    );
    expect(result.grabs).toBe(2); // only the two clips that have none: broken.mp4 and tone.aac
    for (const name of ['clip.mp4', 'clip.mkv', 'new.webm']) expect(result.thumbs[name]).not.toBeNull();
    expect(JSON.parse(readFileSync(join(dataHome, appFolder, 'userData.json'), 'utf8'))).toEqual({
      recentPaths: [folder],
    });
  });

  it('grabs the frame one second in, or in the middle of a shorter clip', async () => {
    // Clips that are red, then green around the time of the still, then blue:
    // 1 s into a long clip, the middle of one shorter than two seconds. One
    // is padded past 4 MiB at a constant rate (its index at its end, as in
    // the others), which the demuxer reads in ranges instead of through.
    const frames = tempFolder('workspace-frames');
    try {
      const padded = [
        '-b:v',
        '5M',
        '-minrate',
        '5M',
        '-maxrate',
        '5M',
        '-bufsize',
        '1M',
        '-x264opts',
        'nal-hrd=cbr:filler',
      ];
      for (const [name, red, green, blue, rate] of [
        ['ten seconds.mp4', 0.9, 0.2, 8.9, []],
        ['one and a half seconds.mkv', 0.5, 0.5, 0.5, []],
        ['short.mp4', 0.2, 0.2, 0.2, []],
        ['large.mp4', 0.9, 0.2, 8.9, padded],
      ] as const) {
        const part = (colour: string, seconds: number) =>
          `color=${colour}:size=320x180:rate=30:duration=${seconds}`;
        ffmpeg(
          '-f',
          'lavfi',
          '-i',
          part('red', red),
          '-f',
          'lavfi',
          '-i',
          part('lime', green),
          '-f',
          'lavfi',
          '-i',
          part('blue', blue),
          '-filter_complex',
          '[0][1][2]concat=n=3:v=1',
          '-c:v',
          'libx264',
          '-pix_fmt',
          'yuv420p',
          ...rate,
          join(frames, name),
        );
      }
      expect(statSync(join(frames, 'large.mp4')).size).toBeGreaterThan(4 * 1024 * 1024);
      expect(await run<boolean>(app, 'open', frames)).toBe(true);
      const result = await run<{ failed: string[] }>(app, 'thumbnails', frames);
      expect(result.failed).toEqual([]);
      const thumbs = join(cacheHome, appFolder, 'video-thumbs');
      for (const name of ['ten seconds.mp4', 'one and a half seconds.mkv', 'short.mp4', 'large.mp4']) {
        const file = join(thumbs, `${hashString(`${frames}/${name}`)}.jpg`);
        const [r, g, b] = execFileSync(
          'identify',
          ['-format', '%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]', file],
          {
            encoding: 'utf8',
          },
        )
          .split(' ')
          .map(Number);
        expect({ name, green: g! > 0.7 && r! < 0.3 && b! < 0.3 }).toEqual({ name, green: true });
      }
    } finally {
      rmSync(frames, { recursive: true, force: true });
    }
  });

  it('grabs stills from small clips that the engine seeks in before their first read has arrived', async () => {
    // Clips of up to 4 MiB whose index comes first (a fast-start MP4) or that
    // are not MP4s: their seek to the still's time comes while the first read
    // still streams, eight grabs at a time.
    const small = tempFolder('workspace-small');
    try {
      const pattern = ['-f', 'lavfi', '-i', 'testsrc2=size=1280x720:rate=30:duration=10'];
      const source = join(small, 'source.mp4');
      ffmpeg(
        ...pattern,
        '-c:v',
        'libx264',
        '-pix_fmt',
        'yuv420p',
        '-g',
        '30',
        '-movflags',
        '+faststart',
        source,
      );
      ffmpeg('-i', source, '-c', 'copy', join(small, 'source.mkv'));
      ffmpeg(
        ...pattern,
        '-c:v',
        'libvpx',
        '-b:v',
        '3M',
        '-deadline',
        'realtime',
        '-cpu-used',
        '8',
        '-g',
        '30',
        join(small, 'source.webm'),
      );
      const clips = join(small, 'clips');
      mkdirSync(clips);
      const names: string[] = [];
      for (const ext of ['mp4', 'mkv', 'webm'])
        for (let i = 0; i < 4; i++) {
          const name = `clip ${i}.${ext}`;
          expect(statSync(join(small, `source.${ext}`)).size).toBeLessThanOrEqual(4 * 1024 * 1024);
          copyFileSync(join(small, `source.${ext}`), join(clips, name));
          names.push(name);
        }
      expect(await run<boolean>(app, 'open', clips)).toBe(true);
      const result = await run<{ failed: string[]; thumbs: Record<string, string | null> }>(
        app,
        'thumbnails',
        clips,
      );
      expect(result.failed).toEqual([]);
      expect(names.filter((name) => !result.thumbs[name])).toEqual([]);
    } finally {
      rmSync(small, { recursive: true, force: true });
    }
  });
});

describe('the home tab and the tab strip', () => {
  let app: App;
  let folder: string;
  const dataHome = tempFolder('home-data');
  const cacheHome = tempFolder('home-cache');
  const thumbs = join(cacheHome, appFolder, 'video-thumbs');
  /** The thumbnail cache's stills and manifests. */
  const cached = () =>
    existsSync(thumbs)
      ? readdirSync(thumbs)
          .filter((n) => !n.startsWith('.'))
          .sort()
      : [];

  /** The centre of the first element matching `selector` (and whose text is `text`), in window pixels. */
  const centre = (selector: string, text?: string) =>
    waitFor(
      () =>
        app.script<{ x: number; y: number } | null>(
          `const [selector, text] = arguments;
           const el = [...document.querySelectorAll(selector)].find((e) => text == null || e.textContent.trim() === text);
           if (!el) return null;
           const r = el.getBoundingClientRect();
           return r.width === 0 ? null : { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
          selector,
          text ?? null,
        ),
      `${selector} ${text ?? ''}`,
    );
  const clickOn = async (selector: string, text?: string, button = 1) => {
    const { x, y } = await centre(selector, text);
    await app.click(x, y, button);
    await sleep(150);
  };
  const shot = async (name: string) => {
    mkdirSync(shots, { recursive: true });
    await sleep(300);
    writeFileSync(join(shots, `${name}.png`), await app.driver.takeScreenshot(), 'base64');
  };
  const tabs = () =>
    app.script<{ label: string; selected: boolean }[]>(
      `return [...document.querySelectorAll('[role=tab]')].map((t) => ({
         label: t.textContent.trim() || t.getAttribute('aria-label'), selected: t.getAttribute('aria-selected') === 'true' }));`,
    );
  const setDark = (dark: boolean) =>
    app.script(`document.documentElement.classList.toggle('dark', arguments[0]);`, dark);

  beforeAll(async () => {
    folder = tempFolder('home');
    mkdirSync(join(folder, 'Day 1'));
    h264Clip(join(folder, 'Day 1', 'a.mp4'), 'testsrc', '320x240');
    for (const name of ['b.webm', 'c.txt']) writeFileSync(join(folder, 'Day 1', name), 'x');
    app = await startApp({ dataHome, cacheHome });
  });
  afterAll(async () => {
    await app?.quit();
    for (const dir of [folder, dataHome, cacheHome]) rmSync(dir, { recursive: true, force: true });
  });

  it('opens a pasted path in a tab, remembers it with its clip count, and offers the tab menu', async () => {
    await waitFor(
      () => app.script<boolean>("return !!document.querySelector('[data-workspace]')"),
      'the workspace',
    );
    await setDark(false);
    await shot('home-light-empty');
    expect(await tabs()).toEqual([{ label: 'Home', selected: true }]);

    await clickOn('input[placeholder="Paste a folder path"]');
    await app.xdotool('type', '--delay', '5', `  ${folder}/Day 1  `);
    await app.xdotool('key', 'Return');
    await waitFor(async () => (await tabs()).length === 2, 'the folder tab');
    expect(await tabs()).toEqual([
      { label: 'Day 1', selected: true },
      { label: 'Home', selected: false },
    ]);
    const userData = join(dataHome, appFolder, 'userData.json');
    await waitFor(async () => existsSync(userData), 'userData.json');
    expect(JSON.parse(readFileSync(userData, 'utf8'))).toEqual({ recentPaths: [`${folder}/Day 1`] });
    await waitFor(async () => existsSync(join(folder, 'Day 1', '.velmarinth.derur')), 'the index file');
    // The folder view grabs the clip's thumbnail and records its blurhash in the folder's manifest.
    const clipThumb = `${hashString(`${folder}/Day 1/a.mp4`)}.jpg`;
    const manifest = `manifest-${hashString(`${folder}/Day 1`)}.json`;
    await waitFor(
      async () => cached().join() === [clipThumb, manifest].join(),
      'the thumbnail and the manifest',
      20_000,
    );
    await waitFor(
      () => app.script<boolean>(`return !!document.querySelector('img[alt="a.mp4"]')`),
      'the card',
    );
    await shot('tab-strip-light');

    await clickOn('[role=tab]', 'Day 1', 3);
    await waitFor(
      () => app.script<boolean>("return !!document.querySelector('[role=menu]')"),
      'the tab menu',
    );
    expect(
      await app.script<string[]>(
        "return [...document.querySelectorAll('[role=menu] [role=menuitem]')].map((e) => e.textContent.trim())",
      ),
    ).toEqual(['Close folder', 'Refresh', 'Open in file manager']);
    await setDark(true);
    await shot('tab-menu-dark');
    await app.key('Escape');

    // "Delete thumbnails" in the settings: asks, empties the cache folder and forgets the clip's
    // thumbnail; the card in view then grabs it again.
    writeFileSync(join(thumbs, 'kept.txt'), 'not ours');
    const stored = new Map(cached().map((name) => [name, statSync(join(thumbs, name)).mtimeMs]));
    await app.script(
      `window.__cardLostItsImage = false;
       new MutationObserver(() => {
         if (!document.querySelector('img[alt="a.mp4"]')) window.__cardLostItsImage = true;
       }).observe(document.body, { childList: true, subtree: true });`,
    );
    await clickOn('button[aria-label="Settings"]');
    await app.script(
      `[...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent.trim() === 'Delete thumbnails').scrollIntoView({ block: 'center' });`,
    );
    await clickOn('[role=dialog] button', 'Delete thumbnails');
    await waitFor(
      () => app.script<boolean>(`return document.body.textContent.includes('Delete all stored thumbnails?')`),
      'the question',
    );
    await clickOn('[role=alertdialog] button', 'Delete');
    await waitFor(
      () =>
        app.script<boolean>(
          `return [...document.querySelectorAll('[data-sonner-toast]')].some((t) => t.textContent.includes('Thumbnails deleted.'))`,
        ),
      'the toast',
    );
    // Each stored file is gone, or already written anew by the grab that follows.
    expect(readFileSync(join(thumbs, 'kept.txt'), 'utf8')).toBe('not ours');
    for (const [name, written] of stored)
      if (name !== 'kept.txt' && existsSync(join(thumbs, name)))
        expect(statSync(join(thumbs, name)).mtimeMs, name).toBeGreaterThan(written);
    expect(await app.script<boolean>('return window.__cardLostItsImage')).toBe(true);
    await waitFor(
      async () =>
        cached().includes(clipThumb) &&
        app.script<boolean>(`return !!document.querySelector('img[alt="a.mp4"]')`),
      'the thumbnail grabbed again',
      20_000,
    );
    await app.key('Escape');
    await waitFor(
      () => app.script<boolean>("return !document.querySelector('[role=dialog], [data-dialog-overlay]')"),
      'the settings to close',
    );

    await clickOn('[role=tab][aria-label=Home]');
    await waitFor(
      () => app.script<boolean>(`return document.body.textContent.includes(' · 2 videos')`),
      'the clip count of the recent location',
    );
    expect(
      await app.script<string>(
        'return document.querySelector(\'input[placeholder="Paste a folder path"]\').value',
      ),
    ).toBe('');
    await shot('home-dark');
    await setDark(false);
    await shot('home-light');

    await clickOn('[role=tab]', 'Day 1', 3);
    await clickOn('[role=menuitem]', 'Close folder');
    await waitFor(async () => (await tabs()).length === 1, 'the tab to close');
    expect(await tabs()).toEqual([{ label: 'Home', selected: true }]);
  });
});
