// Folder view benchmark: the real program under its own Xvfb display, driven
// by WebKitWebDriver with real X input (the e2e harness).
//
// 1. Opens folders of 10,000 and 60,000 clip-named files (hard links to a few
//    real clips made by ffmpeg) through the home tab and measures the time
//    until the grid is interactive: first rows painted, then the arrow key
//    answered (selection changed and painted).
// 2. Scrolls the 60,000 grid from top to bottom by script in about 300 steps, one per frame,
//    and reports the frame times, the largest element count of the page, the
//    thumbnail grabs started for clips the scroll only passed over, and the
//    time until the cards where the scroll stops show their thumbnails.
// 3. Memory (PSS) of all the program's processes with the 60,000 folder open: 3 s
//    after the scroll, and again once the web process has given freed memory back.
//
// Run: scripts/bench.sh folder_view_bench.sh (or: cd web && npx vite-node ../bench/folder_view_bench.ts)
//
// VM_BENCH_TRACE=1: for each open, when each bridge call went out and came
// back (with the answer's length), when the page drew its frames (a long gap
// is a frame the page took long to draw, or a long task before it), and when
// the folder view, the first rows and the selection appeared, in ms after the
// Enter key-down (the arrow key's marks after its own key-down, "key+").
// "busyN@t": the page's main thread answered no timer for N ms until t; frames
// missing while it is free wait on the compositor (a shader being compiled).
// FOLDER_VIEW_BENCH_OPEN_ONLY=1 skips the scroll and memory parts;
// FOLDER_VIEW_BENCH_TABLE=1 scrolls the table view instead of the grid.
// Each program starts as after an earlier start (bench/warm-caches.ts);
// VM_BENCH_COLD=1 measures first starts.
import { execFileSync } from 'node:child_process';
import { linkSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { largestMappings, processName, processTree, programOnDisplay, pssParts } from './process-memory';
import { makeTestClip } from '../web/e2e/clips';
import { sleep, startApp, waitFor, type App } from '../web/e2e/harness';
import { benchAppEnv } from './app-env';
import { hashString } from '../web/media/thumbnails';
import { benchCacheHome, startKind } from './warm-caches';
import { pageFaultNote } from './page-fault-cost';
import { typeFolderPath } from '../web/e2e/home-tab';

// FOLDER_VIEW_BENCH_SIZES=60000 runs one size only.
const SIZES = (process.env.FOLDER_VIEW_BENCH_SIZES ?? '10000,60000').split(',').map(Number);
const DISTINCT_CLIPS = 24;
const SETTLE_MS = 40_000;
const TRACE = process.env.VM_BENCH_TRACE === '1';
const OPEN_ONLY = process.env.FOLDER_VIEW_BENCH_OPEN_ONLY === '1';
// Scrolls the table instead of the grid (the goals are the grid's).
const TABLE = process.env.FOLDER_VIEW_BENCH_TABLE === '1';
// Prints where each process's memory lies (PSS by mapping) beside the totals.
const SMAPS = process.env.VM_BENCH_SMAPS === '1';
const TRACE_SCRIPT = `
  const handler = window.webkit.messageHandlers[window.__velmarinth.handler];
  const post = handler.postMessage.bind(handler);
  let at = 0, key = 0;
  const lines = [];
  const t = () => key ? 'key+' + (performance.now() - key).toFixed(0) : (performance.now() - at).toFixed(0);
  const frames = (count) => {
    let n = 0;
    requestAnimationFrame(function frame() {
      lines.push('frame@' + t());
      if (++n < count) requestAnimationFrame(frame);
    });
  };
  let tickAt = 0;
  const ticker = () => {
    const now = performance.now();
    if (at && tickAt && now - tickAt > 50) lines.push('busy' + (now - tickAt).toFixed(0) + '@' + t());
    tickAt = now;
    setTimeout(ticker, 5);
  };
  addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && !at) { at = performance.now(); frames(40); ticker(); }
    if (e.key === 'ArrowRight' && !key) { key = performance.now(); lines.push('keydown'); frames(10); }
  }, true);
  handler.postMessage = (text) => {
    if (!at) return post(text);
    let name = JSON.parse(text).cmd;
    lines.push(name + '>' + t());
    return post(text).then((answer) => {
      lines.push(name + '<' + t() + (typeof answer === 'string' && answer.length > 1000 ? '(' + answer.length + 'B)' : ''));
      return answer;
    });
  };
  const marks = [['view', '[data-folder-view]'], ['card', '[data-video-grid] [data-video-index]'], ['img', '[data-thumbnail-card] img']];
  new MutationObserver(() => {
    for (const mark of marks) if (mark[1] && document.querySelector(mark[1])) { lines.push(mark[0] + '@' + t()); mark[1] = null; }
  }).observe(document.documentElement, { childList: true, subtree: true });
  window.__trace = { take: () => lines.join(' ') };`;
const GOALS = {
  open10k: 500,
  open60k: 1000,
  fps: 50,
  thumbsAtRest: 2000,
  pssMB: 500,
};

function makeClips(dir: string): string[] {
  const clips: string[] = [];
  for (let i = 0; i < DISTINCT_CLIPS; i++) {
    const file = join(dir, `source-${i}.mp4`);
    makeTestClip(file, 3, i * 15);
    clips.push(file);
  }
  return clips;
}

function makeFolder(root: string, count: number, clips: string[]): string {
  const folder = join(root, `clips-${count}`);
  mkdirSync(folder);
  for (let i = 0; i < count; i++) {
    const name = `clip ${String(i).padStart(6, '0')}.mp4`;
    linkSync(clips[i % clips.length]!, join(folder, name));
  }
  return folder;
}

/** Opens a folder by pasting its path on the home tab; answers the open and key times in ms. */
async function openFolder(app: App, folder: string): Promise<{ tab: number; painted: number; key: number }> {
  await typeFolderPath(app, folder);
  if (TRACE) await app.script(TRACE_SCRIPT);
  // The page notes when Enter goes down, then when the first grid rows are on screen.
  await app.script(`
    window.__bench = {};
    addEventListener('keydown', (e) => { if (e.key === 'Enter' && !window.__bench.enter) window.__bench.enter = performance.now(); }, true);
    const watch = () => {
      if (!window.__bench.tab && document.querySelector('[data-folder-view]')) window.__bench.tab = performance.now();
      if (document.querySelector('[data-video-grid] [data-video-index]')) {
        requestAnimationFrame(() => requestAnimationFrame(() => { window.__bench.painted = performance.now(); }));
      } else requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);
  `);
  await app.xdotool('key', 'Return');
  const painted = await waitFor(
    () =>
      app.script<number | null>(
        'return window.__bench.painted ? window.__bench.painted - window.__bench.enter : null',
      ),
    'the grid',
    60_000,
  );
  // The arrow key: from its key-down to the selection painted.
  await app.script(`
    const list = document.querySelector('[data-list-area]');
    list.focus({ preventScroll: true });
    addEventListener('keydown', (e) => { if (e.key === 'ArrowRight') window.__bench.down = performance.now(); }, true);
    new MutationObserver((_, observer) => {
      if (list.getAttribute('aria-activedescendant')) {
        observer.disconnect();
        requestAnimationFrame(() => requestAnimationFrame(() => { window.__bench.selected = performance.now(); }));
      }
    }).observe(list, { attributes: true });
  `);
  await app.xdotool('key', 'Right');
  const key = await waitFor(
    () =>
      app.script<number | null>(
        'return window.__bench.selected ? window.__bench.selected - window.__bench.down : null',
      ),
    'the selection',
    30_000,
  );
  const tab = await app.script<number>(
    'return (window.__bench.tab ?? window.__bench.painted) - window.__bench.enter',
  );
  if (TRACE) {
    await sleep(3000); // what follows the first screen
    console.log(`trace: ${squeeze(await app.script<string>('return window.__trace.take()'))}`);
  }
  return { tab, painted, key };
}

/** Runs of one mark ("probe_media>671 probe_media>673") as one: "probe_media>671..673×2". */
function squeeze(trace: string): string {
  const out: string[] = [];
  let run: { name: string; first: string; last: string; count: number } | null = null;
  const end = () => {
    if (run)
      out.push(run.count === 1 ? run.name + run.first : `${run.name}${run.first}..${run.last}×${run.count}`);
  };
  for (const mark of trace.split(' ')) {
    const at = /^(.*?[@<>])(key\+)?(\d+)(\(.*\))?$/.exec(mark);
    const name = at ? at[1]! + (at[2] ?? '') : mark;
    const time = at ? at[3]! + (at[4] ?? '') : '';
    if (run && run.name === name && !at?.[4]) {
      run.last = time;
      run.count++;
    } else {
      end();
      run = { name, first: time, last: time, count: 1 };
    }
  }
  end();
  return out.join(' ');
}

const percentile = (sorted: number[], p: number) =>
  sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))] ?? 0;
const verdict = (ok: boolean) => (ok ? 'meets the goal' : 'MISSES the goal');

async function main() {
  const root = mkdtempSync(join(tmpdir(), 'vm-bench-folder-view-'));
  try {
    console.log(`making ${DISTINCT_CLIPS} clips and the folders of ${SIZES.join(' and ')} files…`);
    console.log(`each program: a ${startKind}`);
    console.log(pageFaultNote());
    const clips = makeClips(mkdtempSync(join(root, 'sources-')));
    const folders = SIZES.map((n) => makeFolder(root, n, clips));

    for (const [i, size] of SIZES.entries()) {
      const app = await startApp({
        env: { LANG: 'en_US.UTF-8', ...benchAppEnv() },
        cacheHome: await benchCacheHome(),
      });
      try {
        await app.driver.manage().setTimeouts({ script: 600_000 });
        await sleep(1500); // the page settles after start-up
        const { tab, painted, key } = await openFolder(app, folders[i]!);
        const goal = size === 10_000 ? GOALS.open10k : GOALS.open60k;
        console.log(
          `open ${size} clips: folder view mounted after ${tab.toFixed(0)} ms, first rows painted after ${painted.toFixed(0)} ms, arrow key answered in ${key.toFixed(0)} ms; ` +
            `interactive after ${(painted + key).toFixed(0)} ms (goal ≤ ${goal} ms: ${verdict(painted + key <= goal)})`,
        );
        if (SMAPS) {
          const pid = programOnDisplay(app.display);
          await sleep(5000);
          reportMemory(pid, `5 s after opening ${size} clips`, false);
        }
        if (size === 60_000 && !OPEN_ONLY) await scrollBench(app, folders[i]!);
      } finally {
        await app.quit();
      }
    }
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}

async function scrollBench(app: App, folder: string) {
  const thumbs = join(app.cacheHome, 'org.velmarinth.app', 'video-thumbs');
  await thumbnailsSettled(thumbs); // the first view's thumbnails
  if (TABLE) {
    await app.clickOn('[aria-label="Table view"]');
    await thumbnailsSettled(thumbs); // the table's first rows and thumbnails
  }
  // Grabs of the first view still running here would count as grabs for clips passed over.
  const before = new Set(safeList(thumbs));
  // Scroll top to bottom, one step per frame, noting every frame's time and the element count.
  await app.script(
    `const list = document.querySelector('[data-list-area]');
     const state = (window.__scroll = { frames: [], maxElements: 0, rows: 0, top: 0, done: false });
     let last = performance.now(), frame = 0, stuck = 0, previous = -1;
     const step = Math.max(200, list.scrollHeight / 300);
     const tick = (now) => {
       state.frames.push(now - last);
       last = now;
       if (frame++ % 10 === 0) state.maxElements = Math.max(state.maxElements, document.getElementsByTagName('*').length);
       // The end: the bottom reached, or the position no longer moving.
       stuck = list.scrollTop === previous ? stuck + 1 : 0;
       previous = list.scrollTop;
       state.top = list.scrollTop;
       state.rows = list.scrollHeight;
       if (list.scrollTop + list.clientHeight >= list.scrollHeight - 1 || stuck >= 3) {
         state.frames.shift();
         state.done = true;
         return;
       }
       list.scrollTop += step;
       requestAnimationFrame(tick);
     };
     requestAnimationFrame(tick);`,
  );
  let lastReport = Date.now();
  await waitFor(
    async () => {
      const state = await app.script<{
        frames: number;
        top: number;
        rows: number;
        done: boolean;
      }>(
        'const s = window.__scroll; return { frames: s.frames.length, top: s.top, rows: s.rows, done: s.done };',
      );
      if (!state.done && Date.now() - lastReport > 15_000) {
        lastReport = Date.now();
        console.log(`  … ${state.frames} frames, at ${state.top.toFixed(0)} of ${state.rows} px`);
      }
      return state.done;
    },
    'the scroll to the bottom',
    900_000,
  );
  const result = await app.script<{
    frames: number[];
    maxElements: number;
    rows: number;
    top: number;
  }>('return window.__scroll');
  console.log(`scrolled to ${result.top.toFixed(0)} of ${result.rows} px`);
  const stoppedAt = Date.now();
  const sorted = [...result.frames].sort((a, b) => a - b);
  const median = percentile(sorted, 0.5);
  const meanFps = 1000 / (result.frames.reduce((a, b) => a + b, 0) / result.frames.length);
  console.log(
    `scroll 60,000 clips (${result.frames.length} frames over ${(result.rows / 1e6).toFixed(1)} M px): ` +
      `median frame ${median.toFixed(1)} ms, 95th percentile ${percentile(sorted, 0.95).toFixed(1)} ms, ` +
      `worst ${sorted.at(-1)?.toFixed(1)} ms, ${meanFps.toFixed(1)} frames a second ` +
      `(goal ≥ ${GOALS.fps}: ${verdict(meanFps >= GOALS.fps)}); most elements on the page ${result.maxElements}`,
  );
  // The cards in view at the bottom: wait until every one shows its thumbnail.
  const shown = await waitFor(
    () =>
      app.script<string[] | null>(
        `const list = document.querySelector('[data-list-area]');
         const box = list.getBoundingClientRect();
         const cards = [...list.querySelectorAll('[data-video-index]')].filter((c) => {
           const r = c.getBoundingClientRect();
           return r.bottom > box.top && r.top < box.bottom;
         });
         if (cards.length === 0) return null;
         const ready = cards.every((c) => c.querySelector('[data-thumbnail-card] img[alt]:not([alt=""])'));
         return ready ? cards.map((c) => c.querySelector('[title]').getAttribute('title')) : null;`,
      ),
    'the thumbnails where the scroll stopped',
    30_000,
  );
  const atRest = Date.now() - stoppedAt;
  console.log(
    `thumbnails of the ${shown.length} cards in view at the bottom after ${atRest} ms ` +
      `(goal ≤ ${GOALS.thumbsAtRest} ms: ${verdict(atRest <= GOALS.thumbsAtRest)})`,
  );
  await sleep(3000); // let queued grabs run or be dropped
  // Near the stop: the rendered rows and the 6 rows above them (the look-around),
  // in the listing order (readdir's, as the program lists the folder).
  const firstRendered = await app.script<number>(
    `return Math.min(...[...document.querySelectorAll('[data-list-area] [data-video-index]')].map((c) => Number(c.dataset.videoIndex)));`,
  );
  // The directory's own order (Node's readdirSync sorts the names).
  const listing = execFileSync('ls', ['-U', '-1', folder], { encoding: 'utf8' })
    .split('\n')
    .filter((name) => name.endsWith('.mp4'));
  // The count below assumes the program lists the folder in readdir's order: check it on the rendered cards.
  const rendered = await app.script<[number, string][]>(
    `return [...document.querySelectorAll('[data-list-area] [data-video-index]')]
       .map((c) => [Number(c.dataset.videoIndex), c.querySelector('[title]').getAttribute('title')]);`,
  );
  if (!rendered.every(([index, name]) => listing[index] === name))
    console.log(
      "note: the program's order differs from readdir's; the count of passed-over grabs is not exact",
    );
  const nearFrom = Math.max(0, firstRendered - 6 * 5);
  const near = new Set(listing.slice(nearFrom).map((name) => `${hashString(`${folder}/${name}`)}.jpg`));
  const made = safeList(thumbs).filter((f) => !before.has(f));
  const passed = made.filter((f) => !near.has(f)).length;
  console.log(
    `thumbnail grabs during and after the scroll: ${made.length}; for clips the scroll only passed over: ${passed} ` +
      `(the rendered rows at the bottom and the 6 rows above them hold ${near.size} clips)`,
  );
  const pid = programOnDisplay(app.display);
  const memory = (when: string) => reportMemory(pid, `with 60,000 clips open, ${when}`, true);
  memory('3 s after the scroll');
  // The web process gives freed memory back at its next memory-pressure check (every 10 s).
  await sleep(SETTLE_MS);
  memory(`${SETTLE_MS / 1000} s later, at rest`);
}

function reportMemory(pid: number, when: string, goal: boolean) {
  const processes = processTree(pid).map((p) => ({
    pid: p,
    name: processName(p),
    ...pssParts(p),
  }));
  const sum = (part: (p: (typeof processes)[number]) => number) =>
    processes.reduce((total, p) => total + part(p), 0);
  const total = sum((p) => p.pss);
  const mb = (total * 1024 * 1024) / 1e6;
  console.log(
    `memory ${when}: ${total.toFixed(0)} MiB (${mb.toFixed(0)} MB) PSS over ${processes.length} processes ` +
      (goal ? `(goal ≤ ${GOALS.pssMB} MB: ${verdict(mb <= GOALS.pssMB)}); ` : '') +
      processes
        .filter((p) => p.pss >= 1)
        .map((p) => `${p.name} ${p.pss.toFixed(0)} MiB`)
        .join(', ') +
      // The files' share depends on what else runs on the machine (process-memory.ts).
      `; of the total, anonymous ${sum((p) => p.anon).toFixed(0)} MiB (` +
      processes
        .filter((p) => p.anon >= 1)
        .map((p) => `${p.name} ${p.anon.toFixed(0)}`)
        .join(', ') +
      `), mapped files ${sum((p) => p.file).toFixed(0)} MiB`,
  );
  if (SMAPS)
    for (const p of processes)
      console.log(`  ${p.name}: ${largestMappings(p.pid, process.env.VM_BENCH_SMAPS_DIR)}`);
}

/** Waits until no thumbnail has been written for 1.5 s (at most 20 s). */
async function thumbnailsSettled(thumbs: string): Promise<void> {
  let count = -1;
  let still = 0;
  for (let waited = 0; waited < 20_000 && still < 1500; waited += 250) {
    await sleep(250);
    const now = safeList(thumbs).length;
    still = now === count ? still + 250 : 0;
    count = now;
  }
}

function safeList(dir: string): string[] {
  try {
    return readdirSync(dir);
  } catch {
    return [];
  }
}

main().then(
  () => process.exit(0),
  (error: unknown) => {
    console.error(error);
    process.exit(1);
  },
);
