// Sorting benchmark: the real program under its own Xvfb display, driven by
// real keystrokes (xdotool) through the e2e harness.
//
// A folder of 200 distinct clips is sorted from the player in the list
// display: every other clip is rejected (Down, Enter), the others go to the
// destination /Keep (Up, Enter, Enter). For every clip the page records the
// moment the last keystroke arrived and the moment the next clip's first
// frame was reported by libmpv (its first position after the new file's
// duration), and the benchmark reports p50 and p95 of that interval.
// Before and after, every file is checksummed: nothing may be lost, changed
// or replaced.
//
// Run: scripts/bench.sh sort_bench.sh   (or: cd web && npx vite-node ../bench/sort_bench.ts [clips])
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { sleep, startApp, tempFolder, waitFor, type App } from '../web/e2e/harness';

const CLIPS = Number(process.argv[2] ?? 200);
const GOAL_P95_MS = 100;

function makeClips(folder: string): void {
  for (let i = 0; i < CLIPS; i++) {
    const name = `clip ${String(i).padStart(3, '0')}.mp4`;
    execFileSync('ffmpeg', [
      '-loglevel', 'error', '-f', 'lavfi', '-i',
      `testsrc2=size=320x180:rate=25:duration=3,hue=h=${(i * 37) % 360}`,
      '-pix_fmt', 'yuv420p', '-c:v', 'libx264', '-preset', 'ultrafast', '-metadata', `title=clip ${i}`,
      join(folder, name),
    ]);
  }
}

/** sha256 of every file below `root` (the program's own files left out), by relative path. */
function checksums(root: string): Map<string, string> {
  const sums = new Map<string, string>();
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (!name.startsWith('.velmarinth.')) {
        sums.set(relative(root, path), createHash('sha256').update(readFileSync(path)).digest('hex'));
      }
    }
  };
  walk(root);
  return sums;
}

function percentile(sorted: number[], p: number): number {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]!;
}

// Page-side timing: the moment of each Enter, and the first position of the
// clip loaded after it.
const INSTRUMENT = `
  const t = (window.__sortBench = { enterAt: null, sawDuration: false, samples: [] });
  window.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && !e.repeat) { t.enterAt = performance.now(); t.sawDuration = false; }
  }, true);
  window.addEventListener('velmarinth-native-event', (e) => {
    const { name, payload } = e.detail;
    if (!name.startsWith('mpv-event-') || t.enterAt === null || payload.event !== 'property-change') return;
    if (payload.name === 'duration' && typeof payload.data === 'number') t.sawDuration = true;
    if (payload.name === 'time-pos' && typeof payload.data === 'number' && t.sawDuration) {
      t.samples.push(performance.now() - t.enterAt);
      t.enterAt = null;
    }
  });`;

async function centre(app: App, selector: string): Promise<{ x: number; y: number }> {
  return waitFor(
    () =>
      app.script<{ x: number; y: number } | null>(
        `const el = document.querySelector(arguments[0]);
         if (!el) return null;
         const r = el.getBoundingClientRect();
         return r.width ? { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) } : null;`,
        selector,
      ),
    selector,
    20000,
  );
}

async function main(): Promise<void> {
  const folder = tempFolder('sort-bench');
  console.log(`making ${CLIPS} clips in ${folder}`);
  makeClips(folder);
  writeFileSync(
    join(folder, '.velmarinth.derur'),
    JSON.stringify({ destinationFolders: { '/Keep': {} } }, null, 2),
  );
  const before = checksums(folder);
  const app = await startApp({ env: { LANG: 'en_US.UTF-8' } });
  try {
    const input = await centre(app, 'input[placeholder="Paste a folder path"]');
    await app.click(input.x, input.y);
    await app.xdotool('type', '--delay', '5', folder);
    await app.xdotool('key', 'Return');
    await waitFor(
      () => app.script<boolean>('return document.querySelectorAll("[data-video-index]").length > 0'),
      'the grid',
      60000,
    );
    await app.script(INSTRUMENT);
    // Open the player on the first clip from the keyboard.
    const card = await centre(app, '[data-video-index="0"]');
    await app.click(card.x, card.y);
    await app.xdotool('key', 'Return');
    const playing = () =>
      app.script<boolean>('return !!document.querySelector("[data-clip-player]:not([data-player-loading] *)")');
    await waitFor(playing, 'the player', 20000);
    await waitFor(
      () => app.script<boolean>('return !document.querySelector("[data-player-loading]")'),
      'the first clip to play',
      20000,
    );

    for (let i = 0; i < CLIPS; i++) {
      const count = await app.script<number>('return window.__sortBench.samples.length');
      const keys = i % 2 === 0 ? ['Down', 'Return'] : ['Up', 'Return', 'Return'];
      for (const key of keys) {
        await app.xdotool('key', key);
        await sleep(30);
      }
      const last = i === CLIPS - 1;
      await waitFor(
        async () =>
          last
            ? !(await app.script<boolean>('return !!document.querySelector("[data-clip-player]")'))
            : (await app.script<number>('return window.__sortBench.samples.length')) > count,
        `clip ${i + 1} to be sorted`,
        20000,
      );
      // The loading cover goes once the clip has really started.
      if (!last) {
        await waitFor(
          () => app.script<boolean>('return !document.querySelector("[data-player-loading]")'),
          `clip ${i + 2} to play`,
          20000,
        );
      }
    }
    const samples = (await app.script<number[]>('return window.__sortBench.samples')).sort((a, b) => a - b);
    const after = checksums(folder);

    const hashesBefore = [...before.values()].sort();
    const hashesAfter = [...after.values()].sort();
    const lost = hashesBefore.filter((h) => !hashesAfter.includes(h)).length;
    const extra = hashesAfter.length - hashesBefore.length;
    const rejected = [...after.keys()].filter((p) => p.startsWith('reject/')).length;
    const kept = [...after.keys()].filter((p) => p.startsWith('Keep/')).length;
    const p50 = percentile(samples, 50);
    const p95 = percentile(samples, 95);
    console.log(`clips sorted: ${samples.length + 1} (${rejected} rejected, ${kept} into /Keep)`);
    console.log(`keystroke → next clip's first frame: p50 ${p50.toFixed(1)} ms, p95 ${p95.toFixed(1)} ms, max ${samples.at(-1)?.toFixed(1)} ms (goal p95 ≤ ${GOAL_P95_MS} ms)`);
    console.log(`files: ${before.size} before, ${after.size} after, ${lost} lost or changed, ${extra} extra`);
    const ok = p95 <= GOAL_P95_MS && lost === 0 && extra === 0 && rejected + kept === CLIPS;
    console.log(ok ? 'sort_bench: goals met' : 'sort_bench: GOALS MISSED');
    process.exitCode = ok ? 0 : 1;
  } finally {
    await app.quit();
    rmSync(folder, { recursive: true, force: true });
  }
}

await main();
