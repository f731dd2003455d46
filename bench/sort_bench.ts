// Sorting benchmark: the real program under its own Xvfb display, driven by
// real keystrokes through the e2e harness.
//
// A folder of 200 clips is sorted from the player in the list display: every
// other clip is rejected (Down, Enter), the others go to the destination
// /Keep (Up, Enter, Enter). Every clip is green for its first 0.8 s and red
// after (its thumbnail, taken at 1 s, is red), and the next clip is only
// sorted once the one playing has turned red. The Enter that moves a clip is
// sent with XTest, and the time until the next clip's first frame shows on
// the X screen (a pixel of the video box, beside the "Actions" dialog, turns
// green) is taken on one clock; p50 and p95 of that interval are reported,
// with the page's own view (the Enter's key-down to libmpv's first position
// of the next clip) beside it. Before and after, every file is checksummed:
// nothing may be lost, changed or replaced.
//
// Run: scripts/bench.sh sort_bench.sh   (or: cd web && npx vite-node ../bench/sort_bench.ts [clips] [trace])
import { execFile, execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { loadavg } from "node:os";
import { join, relative } from "node:path";
import { promisify } from "node:util";
import {
  repoRoot,
  startApp,
  tempFolder,
  waitFor,
  type App,
} from "../web/e2e/harness";
import { SortingPage, writeIndex } from "../web/e2e/sorting-support";
import { benchCacheHome, startKind } from "./warm-caches";
import { pageFaultNote } from "./page-fault-cost";

const CLIPS = Number(process.argv.find((a) => /^\d+$/.test(a)) ?? 200);
/** `trace` argument: print the moments of every bridge call and mpv event after each Enter. */
const TRACING = process.argv.includes("trace");
const GOAL_P95_MS = 100;
const run = promisify(execFile);

function makeClips(folder: string): void {
  for (let i = 0; i < CLIPS; i++) {
    const name = `clip ${String(i).padStart(3, "0")}.mp4`;
    execFileSync("ffmpeg", [
      "-loglevel",
      "error",
      "-f",
      "lavfi",
      "-i",
      "color=c=0xc00000:size=320x180:rate=25:duration=4,drawbox=x=0:y=0:w=iw:h=ih:color=0x00c000:t=fill:enable='lt(t,0.8)'",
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
      // The program's own index and log, and the temporary file of an index
      // write that may be under way.
      else if (!/^\.?\.velmarinth\./.test(name)) {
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
  {
    const handler = window.webkit.messageHandlers[window.__velmarinth.handler];
    const post = handler.postMessage.bind(handler);
    handler.postMessage = (text) => {
      const { cmd, args } = JSON.parse(text);
      const at = t.enterAt;
      if (at === null) return post(text);
      const name = cmd + (args && args.name ? ' ' + args.name : '');
      t.trace.push([name + '>', Math.round(performance.now() - at)]);
      return post(text).then((answer) => { t.trace.push([name + '<', Math.round(performance.now() - at)]); return answer; });
    };
  }
  new MutationObserver(() => {
    if (t.enterAt !== null) t.trace.push(['dom', Math.round(performance.now() - t.enterAt),
      document.querySelectorAll('[data-sonner-toast]').length, !!document.querySelector('[data-player-actions]')]);
  }).observe(document.body, { childList: true, subtree: true });`;

/** The time played of the clip in the player, in seconds (null while none plays). */
async function timePlayed(app: App): Promise<number | null> {
  const answer = await app.call("plugin:mpv|get_property", {
    windowLabel: "main",
    name: "time-pos",
    format: "double",
  });
  return answer.ok && typeof answer.value === "number" ? answer.value : null;
}

/** A point of the video box beside the "Actions" dialog, in screen pixels. */
async function sidePoint(app: App): Promise<{ x: number; y: number }> {
  return waitFor(
    () =>
      app.script<{ x: number; y: number } | null>(
        `const r = document.querySelector('[data-video-box]')?.getBoundingClientRect();
         return r?.width ? { x: Math.round(r.left + r.width * 0.12), y: Math.round(r.top + r.height / 2) } : null;`,
      ),
    "the video box",
    20000,
  );
}

async function main(): Promise<void> {
  const folder = tempFolder("sort-bench");
  console.log(`making ${CLIPS} clips in ${folder}`);
  makeClips(folder);
  writeIndex(folder, ["/Keep"]);
  const before = checksums(folder);
  console.log(`the program: a ${startKind}`);
  console.log(pageFaultNote());
  const app = await startApp({ env: { LANG: "en_US.UTF-8" }, cacheHome: await benchCacheHome() });
  const helper = join(repoRoot, "bench/x_key_to_pixel.py");
  const env = { ...process.env, DISPLAY: app.display };
  const load = [loadavg()[0]!];
  try {
    const page = new SortingPage(app);
    await page.openFolder(folder, CLIPS);
    // Installed before the player's own key handlers, so it sees every Enter first.
    await app.script(INSTRUMENT);
    // The first card drawn (the grid is virtual: a card far down is not in the page).
    const first = await app.script<string>(
      `return document.querySelector('[data-video-index] [title$=".mp4"]').title`,
    );
    await page.play(first);
    await app.xdotool("mousemove", "2", "2");
    const point = await sidePoint(app);
    await app.script(
      "window.__sortBench.samples = []; window.__sortBench.enterAt = null;",
    );
    if (TRACING) await app.script(TRACE);

    const onScreen: number[] = [];
    const fullyShown: number[] = [];
    for (let i = 0; i < CLIPS; i++) {
      const last = i === CLIPS - 1;
      // The clip playing has turned red, so the next clip's green is its own first frame.
      await waitFor(
        async () => ((await timePlayed(app)) ?? 0) > 1.0,
        `clip ${i + 1} to play past its green start`,
        20000,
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
      if (last) {
        await app.xdotool("key", "Return");
        await waitFor(
          async () => !(await page.playerOpen()),
          "the player to close after the last clip",
          20000,
        );
        break;
      }
      const { stdout } = await run(
        "python3",
        [helper, "Return", String(point.x), String(point.y), "15000"],
        { env },
      );
      const [some, all] = stdout.trim().split(" ");
      if (some === "timeout")
        throw new Error(
          `clip ${i + 2}: no first frame within 15 s (${stdout.trim()})`,
        );
      onScreen.push(Number(some));
      if (all !== "timeout") fullyShown.push(Number(all));
      if (i % 20 === 0) load.push(loadavg()[0]!);
    }
    const pageSamples = (
      await app.script<number[]>("return window.__sortBench.samples")
    ).sort((a, b) => a - b);
    onScreen.sort((a, b) => a - b);
    fullyShown.sort((a, b) => a - b);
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
    const known = new Set(hashesBefore);
    for (const [path, hash] of after)
      if (!known.has(hash)) console.log(`a file that was not there before: ${path}`);
    const rejected = [...after.keys()].filter((p) =>
      p.startsWith("reject/"),
    ).length;
    const kept = [...after.keys()].filter((p) => p.startsWith("Keep/")).length;
    const figures = (samples: number[]) =>
      `p50 ${percentile(samples, 50).toFixed(1)} ms, p95 ${percentile(samples, 95).toFixed(1)} ms, max ${samples.at(-1)?.toFixed(1)} ms`;
    const p95 = percentile(onScreen, 95);
    console.log(
      `clips sorted: ${rejected + kept} (${rejected} rejected, ${kept} into /Keep); ${onScreen.length} next clips timed`,
    );
    console.log(
      `real Enter → next clip's first frame on the X screen: ${figures(onScreen)} (goal p95 ≤ ${GOAL_P95_MS} ms)`,
    );
    console.log(
      `real Enter → next clip fully shown (loading cover gone): ${figures(fullyShown)}`,
    );
    console.log(
      `page: Enter key-down → libmpv's first position of the next clip: ${figures(pageSamples)}`,
    );
    console.log(
      `files: ${before.size} before, ${after.size} after, ${lost} lost or changed, ${extra} extra`,
    );
    console.log(
      `machine load (1-minute average) during the run: ${Math.min(...load).toFixed(1)}–${Math.max(...load).toFixed(1)}`,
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
