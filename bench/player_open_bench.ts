// Player open benchmark: the real program under its own Xvfb display, driven
// by real keystrokes through the e2e harness.
//
// A folder of green clips (made by ffmpeg) is opened from the home tab and
// shown as a table. For each clip in turn: select it (Down), press Enter with
// XTest and time until its first frame shows on the X screen at the centre of
// the video box; once it plays, Escape closes the player. Reported: p50 and
// p95 of Enter → first frame (first green showing through the fading loading
// cover, and full green once the cover has gone), and the memory (PSS) of all
// the program's processes while a clip plays. Goals: p95 ≤ 100 ms, PSS ≤ 500 MB.
//
// Run: scripts/bench.sh player_open_bench.sh   (or: cd web && npx vite-node ../bench/player_open_bench.ts [clips])
import { execFile, execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { repoRoot, sleep, startApp, tempFolder, waitFor, type App } from '../web/e2e/harness';
import { benchAppEnv } from './app-env';
import { typeFolderPath } from '../web/e2e/home-tab';
import { largestMappings, processName, processTree, programOnDisplay, pssMiB } from './process-memory';
import { benchCacheHome, startKind } from './warm-caches';
import { pageFaultNote } from './page-fault-cost';

const run = promisify(execFile);
const CLIPS = Number(process.argv[2] ?? 32);
const WARM_UP = 2;
const GOAL_P95_MS = 100;
const GOAL_PSS_MB = 500;
/** How long after the last clip the memory is read again: past the quiet time before the heaps are trimmed. */
const AFTER_MS = 8000;

// VM_BENCH_TRACE=1: for each clip, when each player call went out and came
// back, when the first events arrived, when the page drew its next frames
// (long gaps are frames the page took long to draw) and when the loading
// cover's spinner came and the cover went, in ms after the Enter key-down.
const TRACE = process.env.VM_BENCH_TRACE === '1';
// Prints where the memory lies (PSS by mapping) at each reading while playing.
const SMAPS = process.env.VM_BENCH_SMAPS === '1';
const TRACE_SCRIPT = `
  const handler = window.webkit.messageHandlers[window.__velmarinth.handler];
  const post = handler.postMessage.bind(handler);
  let at = 0;
  let lines = [];
  const t = () => (performance.now() - at).toFixed(0);
  window.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    at = performance.now();
    lines = [];
    let frames = 0;
    requestAnimationFrame(function frame() {
      lines.push('frame@' + t());
      if (++frames < 25) requestAnimationFrame(frame);
    });
    setTimeout(() => lines.push('task@' + t()), 0);
  }, true);
  handler.postMessage = (text) => {
    const { cmd, args } = JSON.parse(text);
    if (!cmd.startsWith('plugin:mpv')) return post(text);
    const name = cmd.slice(11) + (args.name ? ' ' + args.name : '');
    lines.push(name + '>' + t());
    return post(text).then((answer) => { lines.push(name + '<' + t()); return answer; });
  };
  const seen = new Set();
  window.addEventListener('velmarinth-native-event', (e) => {
    const { payload } = e.detail;
    if (payload && payload.name && !seen.has(payload.name + lines.length) && (payload.data !== null)) {
      if (['duration', 'time-pos'].includes(payload.name) && !lines.some((l) => l.startsWith(payload.name + '=')))
        lines.push(payload.name + '=' + JSON.stringify(payload.data) + '@' + t());
    }
  });
  new MutationObserver(() => {
    if (at && document.querySelector('[data-player-spinner]') && !lines.some((l) => l.startsWith('spinner'))) lines.push('spinner@' + t());
    if (at && !document.querySelector('[data-player-loading]') && !lines.some((l) => l.startsWith('cover')))
      lines.push('cover-gone@' + t());
  }).observe(document.body, { childList: true, subtree: true });
  window.__trace = { take: () => lines.join(' ') };`;

function makeClips(folder: string, count: number): void {
  for (let i = 0; i < count; i++) {
    execFileSync('ffmpeg', [
      ...['-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=0x00c000:s=1280x720:r=30:d=8'],
      ...['-f', 'lavfi', '-i', `sine=f=${300 + i * 10}:d=8`],
      ...['-c:v', 'libx264', '-preset', 'veryfast', '-pix_fmt', 'yuv420p', '-c:a', 'aac'],
      join(folder, `clip ${String(i).padStart(3, '0')}.mp4`),
    ]);
  }
}

function percentile(sorted: number[], p: number): number {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))]!;
}

/** PSS in MiB of each of the program's processes, with its command name. */
function pssByProcess(display: string): { pid: number; name: string; mib: number }[] {
  return processTree(programOnDisplay(display)).map((pid) => ({
    pid,
    name: processName(pid),
    mib: pssMiB(pid),
  }));
}

const playerOpen = (app: App) => app.script<boolean>('return !!document.querySelector("[data-clip-player]")');
const playing = (app: App) =>
  app.script<boolean>(
    'return !!document.querySelector("[data-clip-player]") && !document.querySelector("[data-player-loading], [data-player-error]")',
  );
const selectedRow = (app: App) =>
  app.script<string | null>(
    `const list = document.querySelector('[data-list-area]');
     const id = list && list.getAttribute('aria-activedescendant');
     return id || null;`,
  );

async function closePlayer(app: App): Promise<void> {
  await app.xdotool('key', 'Escape');
  await waitFor(async () => !(await playerOpen(app)), 'the player to close', 20000);
}

/** Moves the selection one row down with a real key, from the list. */
async function selectNext(app: App): Promise<void> {
  const before = await selectedRow(app);
  await app.script("document.querySelector('[data-list-area]').focus({ preventScroll: true })");
  await app.xdotool('key', 'Down');
  await waitFor(async () => (await selectedRow(app)) !== before, 'the next row selected');
}

async function main(): Promise<void> {
  const folder = tempFolder('player-open-bench');
  const total = CLIPS + WARM_UP;
  console.log(`making ${total} clips in ${folder}`);
  makeClips(folder, total);
  console.log(`the program: a ${startKind}`);
  console.log(pageFaultNote());
  const app = await startApp({
    env: { LANG: 'en_US.UTF-8', ...benchAppEnv() },
    cacheHome: await benchCacheHome(),
  });
  try {
    const load = [loadavg()[0]!];
    // Open the folder as a user does: paste its path on the home tab.
    await typeFolderPath(app, folder);
    await app.xdotool('key', 'Return');
    // The table: its rows leave the middle of the view (where the video shows) free of thumbnails.
    const tableButton = await app.centre('[aria-label="Table view"]', undefined, 30_000);
    await app.click(tableButton.x, tableButton.y);
    await waitFor(
      () => app.script<boolean>(`return document.querySelectorAll('tbody tr[data-video-index]').length > 0`),
      'the table',
      60000,
    );
    const first = await app.centre('tbody tr[data-video-index="0"]', undefined, 30_000);
    await app.click(first.x, first.y);
    await app.xdotool('mousemove', '2', '2');
    // Let the folder's first probes and thumbnails settle.
    await sleep(3000);

    const atRest = pssByProcess(app.display);

    // The video box, from one open.
    await app.script("document.querySelector('[data-list-area]').focus({ preventScroll: true })");
    await app.xdotool('key', 'Return');
    await waitFor(() => playing(app), 'the first clip to play', 20000);
    const point = await app.centre('[data-video-box]', undefined, 30_000);
    await closePlayer(app);

    if (TRACE) await app.script(TRACE_SCRIPT);
    const helper = join(repoRoot, 'bench/x_key_to_pixel.py');
    const env = { ...process.env, DISPLAY: app.display };
    const shown: number[] = [];
    const full: number[] = [];
    const pss: number[] = [];
    let breakdown: { name: string; mib: number }[] = [];
    for (let i = 0; i < total; i++) {
      if (i > 0) await selectNext(app);
      await app.script("document.querySelector('[data-list-area]').focus({ preventScroll: true })");
      const { stdout } = await run('python3', [helper, 'Return', String(point.x), String(point.y), '15000'], {
        env,
      });
      const [some, all] = stdout.trim().split(' ');
      if (all === 'timeout') throw new Error(`clip ${i}: no first frame within 15 s (${stdout.trim()})`);
      if (i >= WARM_UP) {
        shown.push(Number(some));
        full.push(Number(all));
      }
      await waitFor(() => playing(app), `clip ${i} to play`, 20000);
      if (TRACE)
        console.log(
          `clip ${i}: ${stdout.trim()} ms;`,
          await app.script<string>('return window.__trace.take()'),
        );
      if (i % 6 === 3) {
        await sleep(1500);
        const rows = pssByProcess(app.display);
        const sum = rows.reduce((a, r) => a + r.mib, 0);
        if (sum > (pss.length ? Math.max(...pss) : 0)) breakdown = rows;
        pss.push(sum);
        if (SMAPS)
          for (const row of rows.filter((r) => r.mib >= 20))
            console.log(
              `  clip ${i}, ${row.name}: ${largestMappings(row.pid, process.env.VM_BENCH_SMAPS_DIR)}`,
            );
      }
      await closePlayer(app);
    }
    load.push(loadavg()[0]!);
    // Once nothing moves on screen the processes give their freed heap back.
    await sleep(AFTER_MS);
    const afterwards = pssByProcess(app.display);

    const sortedShown = [...shown].sort((a, b) => a - b);
    const sortedFull = [...full].sort((a, b) => a - b);
    const p95 = percentile(sortedShown, 95);
    const peak = Math.max(...pss);
    const mb = (peak * 1024 * 1024) / 1e6;
    console.log(`load average (1 min) at start ${load[0]!.toFixed(1)}, at end ${load[1]!.toFixed(1)}`);
    console.log(
      `Enter → first frame showing over ${shown.length} clips: p50 ${percentile(sortedShown, 50).toFixed(1)} ms, p95 ${p95.toFixed(1)} ms, max ${sortedShown.at(-1)?.toFixed(1)} ms (goal p95 ≤ ${GOAL_P95_MS} ms)`,
    );
    console.log(
      `Enter → loading cover gone (full frame): p50 ${percentile(sortedFull, 50).toFixed(1)} ms, p95 ${percentile(sortedFull, 95).toFixed(1)} ms, max ${sortedFull.at(-1)?.toFixed(1)} ms`,
    );
    console.log(
      `PSS of all processes while playing: peak ${peak.toFixed(0)} MiB (${mb.toFixed(0)} MB; goal ≤ ${GOAL_PSS_MB} MB)`,
    );
    for (const row of breakdown.sort((a, b) => b.mib - a.mib))
      console.log(`  ${row.name.padEnd(20)} ${row.mib.toFixed(1)} MiB`);
    const restSum = atRest.reduce((a, r) => a + r.mib, 0);
    console.log(`PSS with the folder open, before any clip: ${restSum.toFixed(0)} MiB`);
    for (const row of atRest.sort((a, b) => b.mib - a.mib).slice(0, 3))
      console.log(`  ${row.name.padEnd(20)} ${row.mib.toFixed(1)} MiB`);
    const afterSum = afterwards.reduce((a, r) => a + r.mib, 0);
    console.log(`PSS ${AFTER_MS / 1000} s after the last clip was closed: ${afterSum.toFixed(0)} MiB`);
    for (const row of afterwards.sort((a, b) => b.mib - a.mib).slice(0, 3))
      console.log(`  ${row.name.padEnd(20)} ${row.mib.toFixed(1)} MiB`);
    const ok = p95 <= GOAL_P95_MS && mb <= GOAL_PSS_MB;
    console.log(ok ? 'player_open_bench: goals met' : 'player_open_bench: GOALS MISSED');
    process.exitCode = ok ? 0 : 1;
  } finally {
    await app.quit();
    rmSync(folder, { recursive: true, force: true });
  }
}

await main();
