// Destinations, the rejects folder, the rename dialog and the sidebar in the
// real program with real X input, checked against the files on disk; the
// chips, dialogs and sidebar views photographed in light and dark.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { repoRoot, sleep, startApp, tempFolder, waitFor, type App } from './harness';

const shots = join(repoRoot, 'build', 'e2e-screenshots');

interface Point {
  x: number;
  y: number;
}

function makeClip(file: string, seconds: number, hue: number) {
  execFileSync('ffmpeg', [
    ...['-loglevel', 'error', '-f', 'lavfi'],
    ...['-i', `testsrc2=size=640x360:rate=25:duration=${seconds},hue=h=${hue}`],
    ...['-pix_fmt', 'yuv420p', '-c:v', 'libx264', '-preset', 'ultrafast', file],
  ]);
}

/** chattr +i works for root too; a plain read-only mode stops only other users. */
function makeImmutable(folder: string, on: boolean) {
  if (process.getuid?.() === 0) execFileSync('chattr', [on ? '+i' : '-i', folder]);
  else execFileSync('chmod', [on ? '555' : '755', folder]);
}

const hostile = `<img src=x onerror="document.title='pwned'">.mp4`;

describe('destinations, rejects folder, rename and sidebar', () => {
  let app: App;
  let folder: string;
  let outside: string;
  let locked: string;

  const indexOf = (dir: string) => JSON.parse(readFileSync(join(dir, '.velmarinth.derur'), 'utf8')) as Record<string, unknown>;
  const logOf = (dir: string) =>
    existsSync(join(dir, '.velmarinth.log'))
      ? readFileSync(join(dir, '.velmarinth.log'), 'utf8')
          .split('\n')
          .filter(Boolean)
          .map((line) => JSON.parse(line) as Record<string, unknown>)
      : [];

  /** The centre of the first element matching `selector` (with `text`, when given), scrolled into view. */
  const centre = (selector: string, text?: string) =>
    waitFor(
      () =>
        app.script<Point | null>(
          `const [selector, text] = arguments;
           const el = [...document.querySelectorAll(selector)].find((e) => text == null || e.textContent.trim() === text);
           if (!el) return null;
           el.scrollIntoView({ block: 'nearest' });
           const r = el.getBoundingClientRect();
           return r.width ? { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) } : null;`,
          selector,
          text ?? null,
        ),
      `${selector} ${text ?? ''}`,
    );
  const clickOn = async (selector: string, text?: string, button = 1) => {
    const { x, y } = await centre(selector, text);
    await app.click(x, y, button);
  };
  const doubleClickOn = async (selector: string) => {
    const { x, y } = await centre(selector);
    await app.xdotool('mousemove', String(x), String(y));
    await app.xdotool('click', '--repeat', '2', '--delay', '60', '1');
  };
  const press = async (...keys: string[]) => {
    for (const key of keys) await app.xdotool('key', '--clearmodifiers', key);
    await sleep(100);
  };
  const type = (text: string) => app.xdotool('type', '--delay', '5', text);
  const text = (selector: string) =>
    app.script<string | null>('return document.querySelector(arguments[0])?.textContent.trim() ?? null', selector);
  const texts = (selector: string) =>
    app.script<string[]>(
      'return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim())',
      selector,
    );
  const chipPath = (path: string) => `[data-folder-path="${path}"]`;
  const chips = () =>
    app.script<[string, string][]>(
      `return [...document.querySelectorAll('[data-folder-chips] [data-chips-section="destination"] ~ * [data-folder-path]')]
         .map((e) => [e.dataset.folderPath, e.dataset.chipKind])`,
    );
  const toasts = () => texts('[data-sonner-toast]');
  const clipCard = (name: string) => `[data-video-index]:has([title="${name.replace(/"/g, '\\"')}"])`;

  /** Opens a folder the way a user does: its path pasted on the home tab. */
  async function openFolder(path: string) {
    await clickOn('[role="tab"], [data-tab]', '+').catch(() => undefined);
    await clickOn('input[placeholder="Paste a folder path"]');
    await type(path);
    await press('Return');
    await waitFor(() => app.script<boolean>(`return !!document.querySelector('[data-folder-view="${path}"] [data-folder-chips]')`), `the folder view of ${path}`, 20000);
  }

  async function addNew(name: string) {
    await clickOn('[data-add-destination]');
    await centre('[data-add-destination-popover] input');
    await clickOn('[data-add-destination-popover] input');
    await press('ctrl+a', 'BackSpace');
    await type(name);
    await press('Return');
  }

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    folder = tempFolder('destinations');
    outside = tempFolder('outside-archive');
    locked = tempFolder('locked');
    makeClip(join(folder, 'alpha.mp4'), 3, 0);
    makeClip(join(folder, 'beta.mp4'), 2, 120);
    makeClip(join(folder, 'taken.mp4'), 1, 200);
    makeClip(join(folder, hostile), 1, 60);
    mkdirSync(join(folder, 'Sub'));
    writeFileSync(join(folder, 'Sub', 'note.txt'), 'x');
    mkdirSync(join(folder, 'Sub', 'deeper'));
    makeClip(join(locked, 'one.mp4'), 1, 300);
    app = await startApp({ env: { LANG: 'en_US.UTF-8', TZ: 'Europe/Berlin' } });
    await openFolder(folder);
  });

  afterAll(async () => {
    await app?.quit();
    if (existsSync(locked)) makeImmutable(locked, false);
    for (const dir of [folder, outside, locked]) rmSync(dir, { recursive: true, force: true });
  });

  it('starts with the rejects chip alone', async () => {
    expect(await text('[data-chip-count]')).toBe('1');
    expect(await app.script('return document.querySelector(arguments[0])?.dataset.chipKind', chipPath(`${folder}/reject`))).toBe('rejects');
  });

  it('"Add new" connects " /Keep " once and refuses a name that leaves the folder', async () => {
    await addNew(' /Keep ');
    await waitFor(async () => (indexOf(folder).destinationFolders as object | undefined)?.hasOwnProperty('/Keep'), 'the key /Keep');
    await waitFor(() => centre(chipPath(`${folder}/Keep`)), 'the Keep chip');
    expect(existsSync(join(folder, 'Keep'))).toBe(false);
    await waitFor(async () => logOf(folder).length === 1, 'the connect entry');
    expect(logOf(folder)[0]).toMatchObject({
      action: 'connect',
      object: 'Keep',
      message: 'Connected destination folder Keep',
      level: 'info',
    });

    const indexBefore = readFileSync(join(folder, '.velmarinth.derur'), 'utf8');
    const modified = statSync(join(folder, '.velmarinth.derur')).mtimeMs;
    await addNew('Keep');
    await waitFor(async () => !(await app.script<boolean>('return !!document.querySelector("[data-add-destination-popover]")')), 'the popover to close');
    await sleep(300);
    expect(readFileSync(join(folder, '.velmarinth.derur'), 'utf8')).toBe(indexBefore);
    expect(statSync(join(folder, '.velmarinth.derur')).mtimeMs).toBe(modified);
    expect(logOf(folder)).toHaveLength(1);

    await addNew('../outside');
    await waitFor(async () => (await text('[data-destination-error]')) === 'Invalid folder name: ../outside', 'the error line');
    expect(Object.keys(indexOf(folder).destinationFolders as object)).toEqual(['/Keep']);
    await press('Escape');
  });
});
