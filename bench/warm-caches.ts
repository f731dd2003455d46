// The cache folder a benchmark's program starts with. By default a start
// after the first, as the program starts on most days: what earlier starts
// left in the user's cache folder that the program does not own is there,
// namely Mesa's shader cache and GStreamer's plug-in registry. Without a GPU
// (Mesa's llvmpipe) every shader that GTK, the page's compositor and the
// player need is compiled by LLVM on its first use, which holds frames for
// hundreds of milliseconds, and the registry is made by loading every
// plug-in. The program's own cache (thumbnails, manifests) always starts
// empty. VM_BENCH_COLD=1 measures a first start instead: an empty cache folder.
import { cpSync, existsSync, linkSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sleep, startApp, waitFor } from '../web/e2e/harness';
import { makeClips, SortingPage } from '../web/e2e/sorting-support';

/** The folders of the user's cache that other programs' libraries keep there. */
const SHARED_CACHES = ['mesa_shader_cache', 'gstreamer-1.0'];

export const coldStart = process.env.VM_BENCH_COLD === '1';

let warm: Promise<string> | null = null;
const made: string[] = [];

process.on('exit', () => {
  for (const dir of made) rmSync(dir, { recursive: true, force: true });
});

function tempDir(name: string): string {
  const dir = mkdtempSync(join(tmpdir(), `vm-bench-${name}-`));
  made.push(dir);
  return dir;
}

/**
 * One earlier start: the program opens a folder, shows its grid with
 * thumbnails, scrolls it, shows the table and plays a clip, then quits.
 */
async function earlierStart(): Promise<string> {
  const cacheHome = tempDir('warm-cache');
  const sources = tempDir('warm-sources');
  const folder = tempDir('warm-folder');
  makeClips(sources, ['a.mp4', 'b.mp4', 'c.mp4'], 3);
  const count = 90;
  for (let i = 0; i < count; i++) {
    linkSync(join(sources, 'abc'[i % 3] + '.mp4'), join(folder, `clip ${String(i).padStart(2, '0')}.mp4`));
  }
  const app = await startApp({ cacheHome, env: { LANG: 'en_US.UTF-8' } });
  try {
    const page = new SortingPage(app);
    await page.openFolder(folder, count);
    const thumbnailsShown = () =>
      waitFor(
        () => app.script<boolean>('return document.querySelector("[data-thumbnail-card] img[alt]") !== null'),
        'a thumbnail',
        60_000,
      );
    await thumbnailsShown();
    for (const fraction of [1, 0.5, 0]) {
      await app.script(
        `const list = document.querySelector('[data-list-area]');
         list.scrollTop = (list.scrollHeight - list.clientHeight) * arguments[0];`,
        fraction,
      );
      await sleep(1500);
    }
    await app.clickOn('[aria-label="Table view"]');
    await sleep(1500);
    await app.clickOn('[aria-label="Grid view"]');
    await thumbnailsShown();
    await page.play(
      await app.script<string>(
        "return document.querySelector('[data-video-index] [title]').getAttribute('title')",
      ),
    );
    await sleep(2000);
    await page.press('Escape');
    await waitFor(async () => !(await page.playerOpen()), 'the player to close');
    await sleep(1000);
  } finally {
    await app.quit();
  }
  return cacheHome;
}

/** A new cache folder for one start: empty on a cold start, else with the shared caches of an earlier start. */
export async function benchCacheHome(): Promise<string> {
  const cacheHome = tempDir('cache');
  if (coldStart) return cacheHome;
  warm ??= earlierStart();
  const from = await warm;
  for (const name of SHARED_CACHES) {
    if (existsSync(join(from, name))) cpSync(join(from, name), join(cacheHome, name), { recursive: true });
  }
  return cacheHome;
}

/** How the benchmark's starts were made, for its report. */
export const startKind = coldStart
  ? 'first start (empty cache folder)'
  : 'start after the first (shader cache and media registry of an earlier start)';
