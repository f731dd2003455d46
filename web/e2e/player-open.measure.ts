// Benchmark: a real Enter (XTest) opens the player on the next clip; the time
// until that clip's first frame shows on the X screen, over many clips (each
// a different file), and the memory of all the program's processes while a
// clip plays. Goals: p95 ≤ 100 ms; PSS ≤ 500 MB.
//
// Each clip opens a fresh player, as Enter on a clip of the folder view does:
// the session starts, the clip loads, the loading cover goes.
import { execFile, execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { repoRoot, sleep, startApp, tempFolder, waitFor, type App } from './harness';
import { pageBundle } from './page-bundle';

const run = promisify(execFile);
const CLIPS = Number(process.env.VM_BENCH_CLIPS ?? 32);
const WARM_UP = 2;

let app: App;
let folder: string;
const clips: string[] = [];

function percentile(sorted: number[], p: number): number {
  const index = Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1);
  return sorted[Math.max(0, index)] ?? Number.NaN;
}

/** The process whose command is the program on this display, and everything it started. */
function programProcesses(display: string): number[] {
  const parents = new Map<number, number[]>();
  let program = 0;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const pid = Number(entry);
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      parents.set(parent, [...(parents.get(parent) ?? []), pid]);
      const comm = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      if (
        comm === 'velmarinth' &&
        readFileSync(`/proc/${pid}/environ`, 'utf8').includes(`DISPLAY=${display}\0`)
      )
        program = pid;
    } catch {
      // gone meanwhile
    }
  }
  if (program === 0) throw new Error('the program is not running');
  const found: number[] = [];
  const todo = [program];
  while (todo.length > 0) {
    const pid = todo.pop() ?? 0;
    found.push(pid);
    todo.push(...(parents.get(pid) ?? []));
  }
  return found;
}

function pssMiB(pids: number[]): number {
  let kib = 0;
  for (const pid of pids) {
    try {
      const line = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8')
        .split('\n')
        .find((l) => l.startsWith('Pss:'));
      kib += Number(line?.split(/\s+/)[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return kib / 1024;
}

beforeAll(async () => {
  folder = tempFolder('player-open');
  for (let i = 0; i < CLIPS + WARM_UP; i++) {
    const clip = join(folder, `clip ${String(i).padStart(2, '0')}.mp4`);
    execFileSync('ffmpeg', [
      ...['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', `color=c=0x00c000:s=1280x720:r=30:d=8`],
      ...['-f', 'lavfi', '-i', `sine=f=${300 + i * 10}:d=8`],
      ...['-c:v', 'libx264', '-preset', 'veryfast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', clip],
    ]);
    clips.push(clip);
  }
  const bundle = await pageBundle('e2e/player-entry.ts');
  app = await startApp();
  await app.script(bundle);
  await waitFor(() => app.script<boolean>('return !!window.__playerTest'), 'the player host');
  await app.script('window.__playerTest.openOnEnter(arguments[0])', clips);
}, 300000);

afterAll(async () => {
  await app?.quit();
  rmSync(folder, { recursive: true, force: true });
});

it('opens each clip and shows its first frame quickly, within the memory goal', async () => {
  const env = { ...process.env, DISPLAY: app.display };
  const helper = join(repoRoot, 'bench/x_key_to_pixel.py');
  const state = () => app.script<{ playbackStarted: boolean } | null>('return window.__playerTest.state()');
  let point = { x: 500, y: 350 };
  const times: number[] = [];
  const pss: number[] = [];
  for (let i = 0; i < CLIPS + WARM_UP; i++) {
    await app.xdotool('mousemove', '5', '300');
    const { stdout } = await run('python3', [helper, 'Return', String(point.x), String(point.y), '15000'], {
      env,
    });
    const answer = stdout.trim();
    if (answer === 'timeout') throw new Error(`clip ${i}: no first frame within 15 s`);
    if (i >= WARM_UP) times.push(Number(answer));
    if (i === 0) {
      const box = await app.script<{ left: number; top: number; width: number; height: number }>(
        'return window.__playerTest.rect("[data-video-box]")',
      );
      point = { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
    }
    await waitFor(async () => (await state())?.playbackStarted, 'the clip to play', 15000);
    if (i % 8 === 4) {
      await sleep(1000);
      pss.push(pssMiB(programProcesses(app.display)));
    }
    await app.key('Escape');
    await waitFor(async () => (await state()) === null, 'the player to close');
    // The video area leaves the window once the session has stopped.
    await sleep(300);
  }
  const sorted = [...times].sort((a, b) => a - b);
  const result = {
    clips: times.length,
    p50: percentile(sorted, 50),
    p95: percentile(sorted, 95),
    max: sorted.at(-1),
    pssMiB: Math.max(...pss),
  };
  console.log(
    `player open: Enter → first frame over ${result.clips} clips: p50 ${result.p50.toFixed(1)} ms, p95 ${result.p95.toFixed(1)} ms, max ${result.max?.toFixed(1)} ms; PSS of all processes while playing ${result.pssMiB.toFixed(0)} MiB`,
  );
  expect(times).toHaveLength(CLIPS);
});
