// An arrow key held down in the grid: the real program under its own Xvfb
// display, the key held with real X input (the X server's own repeat).
//
// A folder of 600 clips (hard links to four real clips) opens with thumbnails
// on and off; once the first screen's thumbnails are done, Down is held for
// 2 s. Reported per run: the time from each key's event to the next frame
// drawn after it (p50, p90, largest), when the last of those frames came after
// the first key, and how many video elements the page made while the key was
// held (each thumbnail grab makes one, as does a hover preview).
//
// Run: scripts/bench.sh held_keys_bench.sh (or: cd web && npx vite-node ../bench/held_keys_bench.ts)
// HELD_KEYS_BENCH_RUNS=n repeats each setting n times (default 3).
import { linkSync } from 'node:fs';
import { join } from 'node:path';
import { makeTestClip } from '../web/e2e/clips';
import { sleep, startApp, tempFolder } from '../web/e2e/harness';
import { SortingPage, writeSettings } from '../web/e2e/sorting-support';

const clipCount = 600;
const holdMs = 2000;
const runs = Number(process.env.HELD_KEYS_BENCH_RUNS ?? 3);

const folder = tempFolder('held-keys');
const seeds = [0, 1, 2, 3].map((i) => {
  const seed = join(folder, `seed ${i}.mp4`);
  makeTestClip(seed, 3, i * 60);
  return seed;
});
for (let i = 0; i < clipCount; i++) {
  const day = String((i % 28) + 1).padStart(2, '0');
  linkSync(seeds[i % 4]!, join(folder, `2024-05-${day} clip ${String(i).padStart(4, '0')}.mp4`));
}

const quantile = (values: number[], share: number) =>
  [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) * share)]!;

async function run(thumbnails: boolean): Promise<string> {
  const dataHome = tempFolder('held-keys-data');
  writeSettings(dataHome, { thumbnailDisplay: thumbnails });
  const app = await startApp({ env: { LANG: 'en_US.UTF-8' }, dataHome });
  try {
    const page = new SortingPage(app);
    await page.openFolder(folder, clipCount + seeds.length);
    await page.clickOn('[data-video-index="0"]');
    // The first screen's grabs (and those around it) are done by then.
    await sleep(10_000);
    await app.script(`
      const made = (window.__benchVideos = []);
      const create = document.createElement.bind(document);
      document.createElement = (tag, options) => {
        if (String(tag).toLowerCase() === 'video') made.push(performance.now());
        return create(tag, options);
      };
      const frames = (window.__benchFrames = []);
      window.addEventListener('keydown', (event) => {
        const at = event.timeStamp;
        requestAnimationFrame(() => frames.push([at, performance.now()]));
      }, { capture: true });
      window.__benchKeyUp = null;
      window.addEventListener('keyup', () => (window.__benchKeyUp = performance.now()), { capture: true });
    `);
    await app.xdotool('keydown', 'Down');
    await sleep(holdMs);
    await app.xdotool('keyup', 'Down');
    await sleep(4000);
    const { frames, videos, keyUp } = await app.script<{
      frames: [number, number][];
      videos: number[];
      keyUp: number;
    }>('return { frames: window.__benchFrames, videos: window.__benchVideos, keyUp: window.__benchKeyUp }');
    if (frames.length === 0) return 'no key arrived';
    const latency = frames.map(([key, frame]) => frame - key);
    const first = frames[0]![0];
    const whileHeld = videos.filter((at) => at >= first && at <= keyUp).length;
    return (
      `${frames.length} keys; key → frame p50 ${quantile(latency, 0.5).toFixed(0)}, ` +
      `p90 ${quantile(latency, 0.9).toFixed(0)}, max ${Math.max(...latency).toFixed(0)} ms; ` +
      `last frame ${(frames.at(-1)![1] - first).toFixed(0)} ms after the first key ` +
      `(held ${(keyUp - first).toFixed(0)} ms); video elements made while held: ${whileHeld}`
    );
  } finally {
    await app.quit();
  }
}

for (const thumbnails of [false, true])
  for (let i = 0; i < runs; i++)
    console.log(`thumbnails ${thumbnails ? 'on ' : 'off'}: ${await run(thumbnails)}`);
