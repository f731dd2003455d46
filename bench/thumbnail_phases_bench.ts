// The first folder's thumbnails after a start, phase by phase (run by
// bench/thumbnail_phases_bench.sh): the program starts with warm library caches
// and an empty thumbnail cache, then 24 fresh 720p clips are grabbed through
// the limiter of 8, twice (a first and a later folder). For each round it
// reports the whole time and, over its grabs, the median time from the grab's
// start to the clip's metadata, to the seek's end and to the element's release
// (the frame drawn), from the video elements' own events, and the CPU time and
// page faults of WebKit's web and network processes over the round.
// VM_BENCH_STARTS sets how many starts (default 3); VM_BENCH_SETTLE_MS a wait
// between the start and the first folder (default none); VM_BENCH_CLIP the
// clip's layout: "mp4" (its index at the end, the default), "faststart" (an
// MP4 with its index first), "mkv", "webm" or "long" (a minute, ~60 MB,
// linked under each name rather than copied).
import { copyFileSync, linkSync, mkdirSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { sleep, startApp, tempFolder, type App } from '../web/e2e/harness';
import { entryValue, pageBundle } from '../web/e2e/page-bundle';
import {
  layoutExtension,
  makeThumbnailSource,
  thumbnailLayouts,
  type ThumbnailLayout,
} from './thumbnail-source';
import { benchCacheHome, startKind } from './warm-caches';
import { pageFaultNote } from './page-fault-cost';

const starts = Number(process.env.VM_BENCH_STARTS ?? '3');
const clips = 24;
/** How long to wait after the start before the first folder (VM_BENCH_SETTLE_MS, default 0). */
const settleMs = Number(process.env.VM_BENCH_SETTLE_MS ?? '0');
const layout = (process.env.VM_BENCH_CLIP ?? 'mp4') as ThumbnailLayout;
if (!thumbnailLayouts.includes(layout))
  throw new Error(`VM_BENCH_CLIP: one of ${thumbnailLayouts.join(', ')}`);
const source = `source.${layoutExtension(layout)}`;

interface Phases {
  created: number;
  loadstart?: number;
  loadedmetadata?: number;
  seeked?: number;
  emptied?: number;
}

// Notes the events of every video element the page makes, with their times.
const recordPhases = `
  window.__grabPhases = [];
  const create = Document.prototype.createElement;
  Document.prototype.createElement = function (tag, options) {
    const element = create.call(this, tag, options);
    if (String(tag).toLowerCase() === 'video') {
      const phases = { created: performance.now() };
      window.__grabPhases.push(phases);
      for (const name of ['loadstart', 'loadedmetadata', 'seeked', 'emptied'])
        element.addEventListener(name, () => { phases[name] ??= performance.now(); });
    }
    return element;
  };`;

/** The WebKit helper processes of the program that runs with this cache folder, by kind. */
function helperProcesses(cacheHome: string): Map<string, number> {
  const found = new Map<string, number>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const command = readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      const kind = /WebKit(Web|Network)Process/.exec(command)?.[1];
      if (!kind) continue;
      if (readFileSync(`/proc/${entry}/environ`, 'utf8').includes(`XDG_CACHE_HOME=${cacheHome}\0`))
        found.set(kind, Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

/** CPU milliseconds (user + system) and minor page faults of a process so far. */
function usage(pid: number): { cpu: number; faults: number } {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]!.split(' ');
  const tick = 10; // ms per clock tick (USER_HZ 100)
  return {
    cpu: (Number(fields[11]) + Number(fields[12])) * tick,
    faults: Number(fields[7]),
  };
}

const median = (values: number[]) =>
  values.length === 0 ? NaN : [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const ms = (value: number) => `${value.toFixed(0)}`;

async function round(app: App, folder: string, helpers: Map<string, number>): Promise<string> {
  await app.script('window.__grabPhases.length = 0');
  const before = new Map([...helpers].map(([kind, pid]) => [kind, usage(pid)]));
  const startedAt = await app.script<number>('return performance.now()');
  const result = await entryValue<{ ms: number; thumbs: number }>(app, '__workspaceTest', 'timeThumbnails', [
    folder,
  ]);
  const phases = await app.script<Phases[]>('return window.__grabPhases');
  const used = [...helpers]
    .map(([kind, pid]) => {
      const now = usage(pid);
      const then = before.get(kind)!;
      return `${kind} ${now.cpu - then.cpu} ms CPU, ${now.faults - then.faults} faults`;
    })
    .join('; ');
  const span = (from: keyof Phases, to: keyof Phases) =>
    median(phases.filter((p) => p[from] !== undefined && p[to] !== undefined).map((p) => p[to]! - p[from]!));
  const firstEight = phases.slice(0, 8);
  const metadataOfFirstEight = median(firstEight.map((p) => (p.loadedmetadata ?? NaN) - p.created));
  return (
    `${ms(result.ms)} ms (${result.thumbs}/${clips}) at ${ms(startedAt)} ms after the page's start; ` +
    `median start→metadata ${ms(span('created', 'loadedmetadata'))} (first 8: ${ms(metadataOfFirstEight)}), ` +
    `metadata→seeked ${ms(span('loadedmetadata', 'seeked'))}, seeked→released ${ms(span('seeked', 'emptied'))}; ${used}`
  );
}

async function main(): Promise<void> {
  const root = tempFolder('bench-thumbnail-phases');
  console.log(`the program: a ${startKind}`);
  console.log(pageFaultNote());
  console.log(`the clip: ${layout}`);
  makeThumbnailSource(join(root, source), layout);
  const bundle = await pageBundle('e2e/workspace-entry.ts');
  try {
    for (let start = 0; start < starts; start++) {
      const cacheHome = await benchCacheHome();
      const dataHome = join(root, `data-${start}`);
      mkdirSync(dataHome);
      const app = await startApp({ cacheHome, dataHome });
      try {
        await app.driver.manage().setTimeouts({ script: 600_000 });
        await app.script(recordPhases);
        await app.script(bundle);
        if (settleMs > 0) await sleep(settleMs);
        const helpers = helperProcesses(cacheHome);
        for (const name of ['first', 'later']) {
          const folder = join(root, `start-${start}-${name}`);
          mkdirSync(folder);
          for (let i = 0; i < clips; i++)
            (layout === 'long' ? linkSync : copyFileSync)(
              join(root, source),
              join(folder, `clip ${i}.${layoutExtension(layout)}`),
            );
          console.log(`start ${start}, ${name} folder: ${await round(app, folder, helpers)}`);
        }
      } finally {
        await app.quit();
      }
    }
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}

main().then(
  () => process.exit(0),
  (error: unknown) => {
    console.error(error);
    process.exit(1);
  },
);
