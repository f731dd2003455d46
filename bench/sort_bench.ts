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
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { sleep, startApp, tempFolder, waitFor } from "../web/e2e/harness";
import { SortingPage, writeIndex } from "../web/e2e/sorting-support";

const CLIPS = Number(process.argv.find((a) => /^\d+$/.test(a)) ?? 200);
/** `trace` argument: print the moments of every bridge call and mpv event after each Enter. */
const TRACING = process.argv.includes("trace");
const GOAL_P95_MS = 100;

function makeClips(folder: string): void {
  for (let i = 0; i < CLIPS; i++) {
    const name = `clip ${String(i).padStart(3, "0")}.mp4`;
    execFileSync("ffmpeg", [
      "-loglevel",
      "error",
      "-f",
      "lavfi",
      "-i",
      `testsrc2=size=320x180:rate=25:duration=3,hue=h=${(i * 37) % 360}`,
      "-pix_fmt",
      "yuv420p",
      "-c:v",
      "libx264",
      "-preset",
      "ultrafast",
      "-metadata",
      `title=clip ${i}`,
      join(folder, name),
    ]);
  }
}

/** sha256 of every clip below `root`, by relative path. */
function checksums(root: string): Map<string, string> {
  const sums = new Map<string, string>();
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (!name.startsWith(".velmarinth.")) {
        sums.set(
          relative(root, path),
          createHash("sha256").update(readFileSync(path)).digest("hex"),
        );
      }
    }
  };
  walk(root);
  return sums;
}

function percentile(sorted: number[], p: number): number {
  if (sorted.length === 0) return NaN;
  return sorted[
    Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)
  ]!;
}

// Page-side timing: the moment of each Enter (seen in the capture phase,
// before any handler of the page), and the first position of the clip loaded
// after it.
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

// With the `trace` argument: the moment of every mpv event after an Enter, and
// of the toast that reports the move.
const TRACE = `
  const t = window.__sortBench;
  t.trace = [];
  window.addEventListener('velmarinth-native-event', (e) => {
    const { name, payload } = e.detail;
    if (t.enterAt !== null && name.startsWith('mpv-event-'))
      t.trace.push([payload.name + '=' + payload.data, Math.round(performance.now() - t.enterAt)]);
  });
  new MutationObserver(() => {
    if (t.enterAt !== null) t.trace.push(['dom', Math.round(performance.now() - t.enterAt),
      document.querySelectorAll('[data-sonner-toast]').length, !!document.querySelector('[data-player-actions]')]);
  }).observe(document.body, { childList: true, subtree: true });`;

async function main(): Promise<void> {
  const folder = tempFolder("sort-bench");
  console.log(`making ${CLIPS} clips in ${folder}`);
  makeClips(folder);
  writeIndex(folder, ["/Keep"]);
  const before = checksums(folder);
  const app = await startApp({ env: { LANG: "en_US.UTF-8" } });
  try {
    const page = new SortingPage(app);
    await page.openFolder(folder, CLIPS);
    // Installed before the player's own key handlers, so it sees every Enter first.
    await app.script(INSTRUMENT);
    await page.play("clip 000.mp4");
    await app.script(
      "window.__sortBench.samples = []; window.__sortBench.enterAt = null;",
    );
    if (TRACING) await app.script(TRACE);

    for (let i = 0; i < CLIPS; i++) {
      const count = await app.script<number>(
        "return window.__sortBench.samples.length",
      );
      // Reject: Down, Enter. Sort: Up, Enter ("Sort"), Enter ("Move to /Keep").
      // Each step waits for the modal, so the Enter that is timed is the one that moves the clip.
      if (i % 2 === 0) {
        await app.xdotool("key", "Down");
        await page.waitForMode("open");
      } else {
        await app.xdotool("key", "Up");
        await page.waitForMode("open");
        await app.xdotool("key", "Return");
        await page.waitForMode("folders");
      }
      await app.xdotool("key", "Return");
      const last = i === CLIPS - 1;
      await waitFor(
        async () =>
          last
            ? !(await app.script<boolean>(
                'return !!document.querySelector("[data-clip-player]")',
              ))
            : (await app.script<number>(
                "return window.__sortBench.samples.length",
              )) > count,
        `clip ${i + 1} to be sorted`,
        20000,
      ).catch(async (error: unknown) => {
        console.log(
          await app.script("return JSON.stringify(window.__sortBench)"),
          await page.mode(),
          readdirSync(folder),
        );
        throw error;
      });
      // The loading cover goes once the clip has really started.
      if (!last) {
        await waitFor(
          () =>
            app.script<boolean>(
              'return !document.querySelector("[data-player-loading]")',
            ),
          `clip ${i + 2} to play`,
          20000,
        );
      }
    }
    const samples = (
      await app.script<number[]>("return window.__sortBench.samples")
    ).sort((a, b) => a - b);
    const after = checksums(folder);
    if (TRACING) {
      for (const entry of await app.script<unknown[]>(
        "return window.__sortBench.trace",
      ))
        console.log(JSON.stringify(entry));
    }

    const hashesBefore = [...before.values()].sort();
    const hashesAfter = [...after.values()].sort();
    const lost = hashesBefore.filter((h) => !hashesAfter.includes(h)).length;
    const extra = hashesAfter.length - hashesBefore.length;
    const rejected = [...after.keys()].filter((p) =>
      p.startsWith("reject/"),
    ).length;
    const kept = [...after.keys()].filter((p) => p.startsWith("Keep/")).length;
    const p50 = percentile(samples, 50);
    const p95 = percentile(samples, 95);
    console.log(
      `clips sorted: ${rejected + kept} (${rejected} rejected, ${kept} into /Keep); ${samples.length} next clips timed`,
    );
    console.log(
      `keystroke → next clip's first frame: p50 ${p50.toFixed(1)} ms, p95 ${p95.toFixed(1)} ms, max ${samples.at(-1)?.toFixed(1)} ms (goal p95 ≤ ${GOAL_P95_MS} ms)`,
    );
    console.log(
      `files: ${before.size} before, ${after.size} after, ${lost} lost or changed, ${extra} extra`,
    );
    const ok =
      p95 <= GOAL_P95_MS &&
      lost === 0 &&
      extra === 0 &&
      rejected + kept === CLIPS;
    console.log(ok ? "sort_bench: goals met" : "sort_bench: GOALS MISSED");
    process.exitCode = ok ? 0 : 1;
  } finally {
    await app.quit();
    rmSync(folder, { recursive: true, force: true });
  }
}

await main();
