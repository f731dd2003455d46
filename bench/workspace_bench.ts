// Workspace benchmarks in the real program (run by bench/workspace_bench.sh):
// opening folders of clip-named files until the tab is listed and indexed,
// probing the durations of 1,000 real clips, and thumbnails for 24 clips
// through the grab limiter (and for 8 large ones). Times are taken in the page.
import { copyFileSync, linkSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ffmpeg } from '../web/e2e/clips';
import { startApp, tempFolder, type App } from '../web/e2e/harness';
import { entryValue, pageBundle } from '../web/e2e/page-bundle';
import { makeThumbnailSource } from './thumbnail-source';
import { benchCacheHome, startKind } from './warm-caches';
import { pageFaultNote } from './page-fault-cost';

const runs = 3;

function run<T>(app: App, operation: string, ...args: unknown[]): Promise<T> {
  return entryValue<T>(app, '__workspaceTest', operation, args);
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const ms = (value: number) => `${value.toFixed(0)} ms`;

function report(name: string, times: number[], goal: number | null, note = ''): void {
  const verdict =
    goal === null
      ? ''
      : median(times) <= goal
        ? `  (goal ≤ ${goal} ms: met)`
        : `  (goal ≤ ${goal} ms: MISSED)`;
  console.log(`${name}: median ${ms(median(times))} of [${times.map(ms).join(', ')}]${verdict}${note}`);
}

async function withEntry(app: App): Promise<App> {
  await app.driver.manage().setTimeouts({ script: 600_000 });
  await app.script(await pageBundle('e2e/workspace-entry.ts'));
  return app;
}

/** Sections to run: "open", "probe", "thumbnails" (all when none are named). */
const sections = new Set(process.argv.slice(2));
const wanted = (name: string) => sections.size === 0 || sections.has(name);

async function main(): Promise<void> {
  const root = tempFolder('bench-workspace');
  const cacheHome = await benchCacheHome();
  console.log(`the program: a ${startKind}`);
  console.log(pageFaultNote());
  const dataHome = join(root, 'data');
  mkdirSync(dataHome);
  let app = await withEntry(await startApp({ cacheHome, dataHome }));
  try {
    // Opening: a first open writes the index, later opens find it unchanged.
    for (const count of wanted('open') ? [1000, 10000, 60000] : []) {
      const folder = join(root, `open-${count}`);
      mkdirSync(folder);
      for (let i = 0; i < count; i++)
        writeFileSync(join(folder, `clip ${String(i).padStart(5, '0')}.mp4`), '');
      const first = await run<{ ms: number; videos: number; indexed: boolean }>(app, 'timeOpen', folder);
      if (first.videos !== count || !first.indexed)
        throw new Error(`open of ${count} listed ${first.videos}`);
      const again: number[] = [];
      for (let i = 0; i < runs; i++) again.push((await run<{ ms: number }>(app, 'timeOpen', folder)).ms);
      const parts = await run<{ listing: number; clips: number }>(app, 'timeListing', folder);
      const goal = count === 10000 ? 300 : count === 60000 ? 1000 : null;
      report(
        `open ${count} clips, listed and indexed`,
        again,
        goal,
        `; first open (index written) ${ms(first.ms)}; of an open, the folder listing over the bridge ${ms(parts.listing)}, the clips from it ${ms(parts.clips)}`,
      );
    }

    // Durations of 1,000 real short clips; the first run warms the disk cache.
    if (wanted('probe')) await probeBench(app, root);
    if (wanted('thumbnails')) app = await thumbnailBench(app, root, cacheHome, dataHome);
  } finally {
    await app.quit();
    rmSync(root, { recursive: true, force: true });
  }
}

async function probeBench(app: App, root: string): Promise<void> {
  const probes = join(root, 'probe-1000');
  mkdirSync(probes);
  ffmpeg(
    '-f',
    'lavfi',
    '-i',
    'testsrc=size=640x360:rate=25:duration=3',
    '-f',
    'lavfi',
    '-i',
    'sine=duration=3',
    '-c:v',
    'libx264',
    '-pix_fmt',
    'yuv420p',
    '-c:a',
    'aac',
    '-shortest',
    join(probes, 'source.mp4'),
  );
  for (let i = 0; i < 1000; i++) copyFileSync(join(probes, 'source.mp4'), join(probes, `clip ${i}.mp4`));
  rmSync(join(probes, 'source.mp4'));
  const cold = await run<{ ms: number; withDuration: number }>(app, 'timeProbe', probes);
  if (cold.withDuration !== 1000) throw new Error(`only ${cold.withDuration} durations`);
  const warm: number[] = [];
  for (let i = 0; i < runs; i++) warm.push((await run<{ ms: number }>(app, 'timeProbe', probes)).ms);
  report('probeMissingDurations over 1,000 clips (warm)', warm, 1000, `; first run ${ms(cold.ms)}`);
}

async function thumbnailBench(first: App, root: string, cacheHome: string, dataHome: string): Promise<App> {
  let app = first;

  // Thumbnails of 24 clips through the limiter of 8, then found in the cache.
  const thumbs = join(root, 'thumbs-24');
  mkdirSync(thumbs);
  makeThumbnailSource(join(root, 'thumb-source.mp4'));
  const grabbed: number[] = [];
  const eachGrab: number[] = [];
  for (let round = 0; round < runs; round++) {
    // New names each round, so every clip is grabbed.
    const folder = join(thumbs, `round-${round}`);
    mkdirSync(folder);
    for (let i = 0; i < 24; i++) copyFileSync(join(root, 'thumb-source.mp4'), join(folder, `clip ${i}.mp4`));
    const result = await run<{
      ms: number;
      grabs: number;
      grabTimes: number[];
      thumbs: number;
    }>(app, 'timeThumbnails', folder);
    eachGrab.push(...result.grabTimes);
    if (result.thumbs !== 24) {
      const reasons = (await run<string[]>(app, 'takeConsole')).filter((line) =>
        line.startsWith('Thumbnail'),
      );
      console.log(`round ${round}: ${24 - result.thumbs} of 24 grabs failed:\n  ${reasons.join('\n  ')}`);
    }
    grabbed.push(result.ms);
  }
  report(
    'generateEntryThumbnail, 24 clips grabbed',
    grabbed,
    2000,
    `; one grab (8 at a time) median ${ms(median(eachGrab))}, slowest ${ms(Math.max(...eachGrab))}`,
  );

  // Eight large clips (1080p, ~130 MB, the index at the end as ffmpeg writes
  // it, like most cameras): how much of each file a grab reads decides here.
  ffmpeg(
    '-f',
    'lavfi',
    '-i',
    'testsrc2=size=1920x1080:rate=30:duration=30',
    '-c:v',
    'libx264',
    '-preset',
    'ultrafast',
    '-qp',
    '0',
    '-g',
    '60',
    '-pix_fmt',
    'yuv420p',
    join(root, 'large-source.mp4'),
  );
  const large: number[] = [];
  const eachLarge: number[] = [];
  for (let round = 0; round < 2; round++) {
    const folder = join(root, `large-${round}`);
    mkdirSync(folder);
    for (let i = 0; i < 8; i++) linkSync(join(root, 'large-source.mp4'), join(folder, `large ${i}.mp4`));
    const result = await run<{ ms: number; grabTimes: number[]; thumbs: number }>(
      app,
      'timeThumbnails',
      folder,
    );
    if (result.thumbs !== 8) {
      const reasons = (await run<string[]>(app, 'takeConsole')).filter((line) =>
        line.startsWith('Thumbnail'),
      );
      console.log(`large round ${round}: ${8 - result.thumbs} of 8 grabs failed:\n  ${reasons.join('\n  ')}`);
    }
    eachLarge.push(...result.grabTimes);
    large.push(result.ms);
  }
  report(
    'generateEntryThumbnail, 8 large clips grabbed',
    large,
    null,
    `; one grab median ${ms(median(eachLarge))}, slowest ${ms(Math.max(...eachLarge))}`,
  );

  await app.quit();
  app = await withEntry(await startApp({ cacheHome, dataHome }));
  const cached: number[] = [];
  for (let round = 0; round < runs; round++) {
    const result = await run<{ ms: number; grabs: number; thumbs: number }>(
      app,
      'timeThumbnails',
      join(thumbs, `round-${round}`),
    );
    // Clips whose grab failed before are grabbed again; the time then counts them.
    if (result.grabs > 0)
      console.log(`round ${round}: ${result.grabs} clips without a stored thumbnail grabbed`);
    cached.push(result.ms);
  }
  report('generateEntryThumbnail, 24 clips found after a restart', cached, 300);
  return app;
}

main().then(
  () => process.exit(0),
  (error: unknown) => {
    console.error(error);
    process.exit(1);
  },
);
