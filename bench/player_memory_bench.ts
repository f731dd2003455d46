// Player memory benchmark: how much the page's web process grows with every
// clip the player takes. The real program under its own Xvfb display, driven
// by real keystrokes through the e2e harness.
//
// A folder of short clips is opened from the home tab (thumbnails off: their
// making would grow the memory on its own), the player opens on the first
// clip and the pointer rests off the grid. Then, step after step, the player
// takes a clip the way a user gives it one:
//   next    Escape, Right, Enter: close, select the next card, open it
//   same    Escape, Enter: close and open the same clip again
//   reject  Down, Enter from the player: the clip goes to "reject" and the
//           player takes the next one (on a copy of the folder)
//   alone   the player without the folder view (the e2e player host, built
//           from the page's sources at run time, so a change to the player
//           is measured without rebuilding the program): closed and opened
//           again on the same clip
//   play    the player alone on one long clip, playing for [steps] seconds:
//           the growth per second of playback (the memory is read every 20 s)
// Every 10 steps, and after a quiet time at the end, the memory of the web
// process (PSS, and its anonymous memory, from /proc/PID/smaps_rollup) and of
// all the program's processes is printed; reported is the growth per step.
// The figures are noisy (±30 MB from one reading to the next): compare runs
// of 60 steps or more, each twice.
//
// Run: scripts/bench.sh player_memory_bench.sh
//  (or: cd web && npx vite-node ../bench/player_memory_bench.ts [next|same|reject|alone|play] [steps] [folder])
// With a folder, its clips are used (reject works on a copy); without one,
// clips are made by ffmpeg in a temporary folder.
import { execFileSync } from 'node:child_process';
import { cpSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { sleep, startApp, tempFolder, waitFor, type App } from '../web/e2e/harness';
import { pageBundle } from '../web/e2e/page-bundle';
import { SortingPage, writeSettings } from '../web/e2e/sorting-support';
import { processName, processTree, programOnDisplay, pssMiB, rollupMiB } from './process-memory';
import { benchCacheHome } from './warm-caches';

type Mode = 'next' | 'same' | 'reject' | 'alone' | 'play';
const MODES: readonly string[] = ['next', 'same', 'reject', 'alone', 'play'];
const args = process.argv.slice(2);
const MODE = (args.find((a) => MODES.includes(a)) ?? 'next') as Mode;
const STEPS = Number(args.find((a) => /^\d+$/.test(a)) ?? 60);
const SOURCE = args.find((a) => a.startsWith('/'));
/** The quiet time after the last step before the memory is read again. */
const IDLE_MS = 30000;

function makeClips(folder: string, count: number): void {
  for (let i = 0; i < count; i++) {
    const colour = ((i * 0x2f6b1d) & 0xffffff).toString(16).padStart(6, '0');
    execFileSync('ffmpeg', [
      ...['-loglevel', 'error', '-f', 'lavfi', '-i', `color=c=0x${colour}:size=320x180:rate=25:duration=3`],
      ...['-pix_fmt', 'yuv420p', '-c:v', 'libx264', '-preset', 'ultrafast'],
      join(folder, `clip ${String(i).padStart(3, '0')}.mp4`),
    ]);
  }
}

interface Reading {
  web: number;
  webAnonymous: number;
  all: number;
}

function read(app: App): Reading {
  const tree = processTree(programOnDisplay(app.display));
  const web = tree.find((pid) => processName(pid).startsWith('WebKitWebProces'));
  return {
    web: web ? pssMiB(web) : 0,
    webAnonymous: web ? rollupMiB(web, ['Anonymous']).Anonymous : 0,
    all: tree.reduce((sum, pid) => sum + pssMiB(pid), 0),
  };
}

const shown = (r: Reading) =>
  `web process PSS ${r.web.toFixed(0)} MB (anonymous ${r.webAnonymous.toFixed(0)} MB), ` +
  `all processes ${r.all.toFixed(0)} MB`;

/** One step: the player takes its next clip (or the same one again); answers the clip playing. */
async function step(page: SortingPage, playing: string): Promise<string> {
  if (MODE === 'reject') {
    await page.press('Down');
    await page.waitForMode('open');
    await page.press('Return');
    return page.waitForClip(playing);
  }
  await page.press('Escape');
  await waitFor(async () => !(await page.playerOpen()), 'the player to close');
  if (MODE === 'next') await page.press('Right');
  await page.press('Return');
  await waitFor(() => page.playerOpen(), 'the player to open');
  return MODE === 'same' ? page.waitForClip() : page.waitForClip(playing);
}

/**
 * The player alone: closed and opened again on one clip, each time until it
 * plays; or (play) one long clip playing for STEPS seconds.
 */
async function alone(): Promise<void> {
  const folder = tempFolder('player-memory');
  const clip = join(folder, 'clip.mp4');
  execFileSync('ffmpeg', [
    ...[
      '-loglevel',
      'error',
      '-f',
      'lavfi',
      '-i',
      `color=c=0x336699:size=320x180:rate=25:duration=${MODE === 'play' ? STEPS + 30 : 3}`,
    ],
    ...['-pix_fmt', 'yuv420p', '-c:v', 'libx264', '-preset', 'ultrafast', clip],
  ]);
  const bundle = await pageBundle('e2e/player-entry.ts');
  const app = await startApp({ env: { LANG: 'en_US.UTF-8' } });
  try {
    await app.script(bundle);
    await waitFor(() => app.script<boolean>('return !!window.__playerTest'), 'the player host');
    const plays = () =>
      waitFor(
        () =>
          app.script<boolean>(
            `const s = window.__playerTest.state();
             return !!s && s.duration > 0 && !s.awaitingDuration && s.playbackStarted;`,
          ),
        'the clip to play',
        20000,
      );
    await app.script('window.__playerTest.open(arguments[0])', clip);
    await plays();
    await sleep(3000);
    const start = read(app);
    console.log(`step 0: ${shown(start)}`);
    if (MODE === 'play') {
      for (let second = 20; second <= STEPS; second += 20) {
        await sleep(20000);
        console.log(`${second} s: ${shown(read(app))}`);
      }
      return report(start, read(app));
    }
    for (let i = 1; i <= STEPS; i++) {
      await app.script('window.__playerTest.reopen(arguments[0])', clip);
      await sleep(300);
      await plays();
      if (i % 10 === 0) console.log(`step ${i}: ${shown(read(app))}`);
    }
    report(start, read(app));
  } finally {
    await app.quit();
    rmSync(folder, { recursive: true, force: true });
  }
}

function report(start: Reading, end: Reading, idle?: Reading): void {
  const perStep = (from: number, to: number) => `${((to - from) / STEPS).toFixed(2)} MB`;
  console.log(
    `growth per ${MODE === 'play' ? 'second' : 'clip'} (${MODE}): web process PSS ${perStep(start.web, end.web)} ` +
      `(anonymous ${perStep(start.webAnonymous, end.webAnonymous)}), ` +
      `all processes ${perStep(start.all, end.all)}` +
      (idle ? `; web process PSS after idling ${perStep(start.web, idle.web)}` : ''),
  );
}

async function main(): Promise<void> {
  if (MODE === 'alone' || MODE === 'play') return alone();
  const made: string[] = [];
  let clips = SOURCE;
  if (!clips || MODE === 'reject') {
    const folder = tempFolder('player-memory');
    made.push(folder);
    if (clips) cpSync(clips, folder, { recursive: true });
    else makeClips(folder, MODE === 'same' ? 20 : STEPS + 2);
    clips = folder;
  }
  const count = readdirSync(clips).filter((name) => name.endsWith('.mp4')).length;
  if (MODE !== 'same' && count < STEPS + 1) throw new Error(`${count} clips are too few for ${STEPS} steps`);

  const dataHome = tempFolder('player-memory-data');
  made.push(dataHome);
  writeSettings(dataHome, { thumbnailDisplay: false });
  console.log(`mode ${MODE}, ${STEPS} steps, ${count} clips in ${clips}`);
  const app = await startApp({
    env: { LANG: 'en_US.UTF-8' },
    dataHome,
    cacheHome: await benchCacheHome(),
  });
  try {
    const page = new SortingPage(app);
    await page.openFolder(clips, count);
    const first = await app.script<string>(
      `return document.querySelector('[data-video-index] [title$=".mp4"]').title`,
    );
    await page.play(first);
    await app.xdotool('mousemove', '2', '2');
    await sleep(3000);
    const start = read(app);
    console.log(`step 0: ${shown(start)}`);
    let playing = first;
    for (let i = 1; i <= STEPS; i++) {
      playing = await step(page, playing);
      if (i % 10 === 0) console.log(`step ${i}: ${shown(read(app))}`);
    }
    const end = read(app);
    await sleep(IDLE_MS);
    const idle = read(app);
    console.log(`after ${IDLE_MS / 1000} s idle: ${shown(idle)}`);
    report(start, end, idle);
  } finally {
    await app.quit();
    for (const dir of made) rmSync(dir, { recursive: true, force: true });
  }
}

await main();
