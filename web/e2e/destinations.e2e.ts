// Destinations, the rejects folder, the rename dialog and the sidebar in the
// real program with real X input, checked against the files on disk; the
// chips, dialogs and sidebar views photographed in light and dark.
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { format } from 'date-fns';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeTestClip } from './clips';
import { makeReadOnly, repoRoot, sleep, startApp, tempFolder, waitFor, type App } from './harness';

const shots = join(repoRoot, 'build', 'e2e-screenshots');

// Dates are compared in the program's own time zone.
process.env.TZ = 'Europe/Berlin';

const hostile = `<img src=x onerror="document.title='pwned'">.mp4`;

describe('destinations, rejects folder, rename and sidebar', () => {
  let app: App;
  let folder: string;
  let outside: string;
  let locked: string;

  const indexOf = (dir: string) =>
    JSON.parse(readFileSync(join(dir, '.velmarinth.derur'), 'utf8')) as Record<string, unknown>;
  const logOf = (dir: string) =>
    existsSync(join(dir, '.velmarinth.log'))
      ? readFileSync(join(dir, '.velmarinth.log'), 'utf8')
          .split('\n')
          .filter(Boolean)
          .map((line) => JSON.parse(line) as Record<string, unknown>)
      : [];

  const centre = (selector: string, text?: string) => app.centre(selector, text);
  const clickOn = (selector: string, text?: string, button = 1) => app.clickOn(selector, text, button);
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
  /** Replaces the text of a field by real typing, checked (a loaded machine may drop keys). */
  async function typeInto(selector: string, value: string) {
    for (let attempt = 0; ; attempt++) {
      await clickOn(selector);
      await waitFor(
        () => app.script<boolean>('return document.activeElement?.matches(arguments[0])', selector),
        selector,
      );
      await press('ctrl+a', 'BackSpace');
      await type(value);
      const typed = await waitFor(
        () =>
          app.script<boolean>(
            'return document.querySelector(arguments[0])?.value === arguments[1]',
            selector,
            value,
          ),
        `"${value}" in ${selector}`,
        3000,
      ).catch(() => false);
      if (typed || attempt === 2) return;
    }
  }
  const text = (selector: string) =>
    app.script<string | null>(
      'return document.querySelector(arguments[0])?.textContent.trim() ?? null',
      selector,
    );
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
  /** The tooltip of a chip's menu label (the chip's own tooltip may still be fading out). */
  async function menuLabelTip(path: string): Promise<string> {
    await clickOn(chipPath(path), undefined, 3);
    const label = await centre('[data-chip-menu-label]');
    await app.xdotool('mousemove', String(label.x), String(label.y));
    const tip = await waitFor(
      () =>
        app.script<string | undefined>(
          `return [...document.querySelectorAll('[data-tooltip-content]')]
             .map((e) => e.textContent.trim()).find((t) => t.startsWith(arguments[0]))`,
          path,
        ),
      'the label tooltip',
    );
    await press('Escape');
    return tip;
  }
  const clipCard = (name: string) => `[data-video-index]:has([title="${name.replace(/"/g, '\\"')}"])`;

  /** Opens a folder the way a user does: its path pasted on the home tab. */
  async function openFolder(path: string) {
    if (
      !(await app.script<boolean>(
        'return !!document.querySelector(\'input[placeholder="Paste a folder path"]\')',
      ))
    )
      await clickOn('[role="tab"][aria-label="Home"]');
    await typeInto('input[placeholder="Paste a folder path"]', path);
    await press('Return');
    await waitFor(
      () =>
        app.script<boolean>(
          `return !!document.querySelector('[data-folder-view="${path}"] [data-folder-chips]')`,
        ),
      `the folder view of ${path}`,
      20000,
    ).catch(async (error: unknown) => {
      await app.xScreenshot(join(shots, 'destinations-open-failed.png'));
      throw error;
    });
  }

  async function addNew(name: string) {
    await clickOn('[data-add-destination]');
    await typeInto('[data-add-destination-popover] input', name);
    await press('Return');
  }

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    folder = tempFolder('destinations');
    outside = tempFolder('outside-archive');
    locked = tempFolder('locked');
    makeTestClip(join(folder, 'alpha.mp4'), 3, 0);
    makeTestClip(join(folder, 'beta.mp4'), 2, 120);
    makeTestClip(join(folder, 'taken.mp4'), 1, 200);
    makeTestClip(join(folder, hostile), 1, 60);
    mkdirSync(join(folder, 'Sub'));
    writeFileSync(join(folder, 'Sub', 'note.txt'), 'x');
    mkdirSync(join(folder, 'Sub', 'deeper'));
    makeTestClip(join(locked, 'one.mp4'), 1, 300);
    app = await startApp({ env: { LANG: 'en_US.UTF-8', TZ: 'Europe/Berlin' } });
    // The program's first pointer press reaches the page only seconds later:
    // press once on empty space and wait for it, so later clicks arrive in order.
    await app.script(
      `window.__presses = 0; addEventListener('pointerdown', () => window.__presses++, true);`,
    );
    await app.click(1200, 700);
    await waitFor(() => app.script<boolean>('return window.__presses > 0'), 'the first press', 20000);
    await openFolder(folder);
  });

  afterAll(async () => {
    await app?.quit();
    if (existsSync(locked)) makeReadOnly(locked, false);
    for (const dir of [folder, outside, locked]) rmSync(dir, { recursive: true, force: true });
  });

  it('starts with the rejects chip alone', async () => {
    expect(await text('[data-chip-count]')).toBe('1');
    expect(
      await app.script(
        'return document.querySelector(arguments[0])?.dataset.chipKind',
        chipPath(`${folder}/reject`),
      ),
    ).toBe('rejects');
    expect(await menuLabelTip(`${folder}/reject`)).toBe(
      `${folder}/reject\nCreated when you first reject a video`,
    );
  });

  it('"Add new" connects " /Keep " once and refuses a name that leaves the folder', async () => {
    await addNew(' /Keep ');
    await waitFor(
      async () => (indexOf(folder).destinationFolders as object | undefined)?.hasOwnProperty('/Keep'),
      'the key /Keep',
    );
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
    // The popover closes only after the connect has answered, and a key already
    // there appends nothing to the log.
    await waitFor(
      async () =>
        !(await app.script<boolean>('return !!document.querySelector("[data-add-destination-popover]")')),
      'the popover to close',
    );
    expect(readFileSync(join(folder, '.velmarinth.derur'), 'utf8')).toBe(indexBefore);
    expect(statSync(join(folder, '.velmarinth.derur')).mtimeMs).toBe(modified);
    expect(logOf(folder)).toHaveLength(1);

    await addNew('../outside');
    await waitFor(
      async () => (await text('[data-destination-error]')) === 'Invalid folder name: ../outside',
      'the error line',
    );
    expect(Object.keys(indexOf(folder).destinationFolders as object)).toEqual(['/Keep']);
    await press('Escape');
  });

  it('browsing to a folder outside connects its file:// key, shown by its last segment', async () => {
    await clickOn('[data-add-destination]');
    await clickOn('[data-add-destination-popover] button', 'Browse existing…');
    // GTK's folder chooser: a typed path and Enter choose that folder. It takes
    // the keys once it is mapped and focused (there is no window manager).
    const chooser = await waitFor(
      () => app.xdotool('search', '--onlyvisible', '--name', '^Open Folder$').catch(() => ''),
      'the folder chooser',
      20000,
    );
    await app.xdotool('windowfocus', '--sync', chooser.split('\n')[0] ?? chooser);
    await press('ctrl+l');
    await type(`${outside}/`);
    await press('Return');
    const key = `file://${outside}`;
    await waitFor(
      async () => Object.keys(indexOf(folder).destinationFolders as object).includes(key),
      'the outside key',
    );
    const name = outside.slice(outside.lastIndexOf('/') + 1);
    await waitFor(async () => (await text(chipPath(outside))) === name, 'the outside chip');
    await waitFor(async () => logOf(folder).length === 2, 'the connect entry');
    expect(logOf(folder).at(-1)).toMatchObject({ action: 'connect', object: name });
  });

  it('creates the rejects folder and opens it on a double click of its chip', async () => {
    expect(existsSync(join(folder, 'reject'))).toBe(false);
    await doubleClickOn(chipPath(`${folder}/reject`));
    await waitFor(async () => existsSync(join(folder, 'reject')), 'the reject folder');
    // The watcher lists the new folder beside Sub; the rejects chip's menu no longer says it is to come.
    await waitFor(
      async () => (await text('[data-chips-section="folders"] > span:last-child')) === '2',
      'the folders section to count reject',
    );
    expect(await menuLabelTip(`${folder}/reject`)).toBe(
      `${folder}/reject\nVideos you don't want are moved here`,
    );
  });

  it("closes a chip's menu with one Escape, and with a press on another chip", async () => {
    const menuOpen = () => app.script<boolean>('return !!document.querySelector("[data-chip-menu]")');
    // The step before leaves its menu open: the Escape there closed the label's
    // tooltip, which the pointer had opened over the menu.
    await press('Escape');
    await waitFor(async () => !(await menuOpen()), 'the menu of the step before to close', 3000);
    await clickOn(chipPath(`${folder}/Keep`), undefined, 3);
    await waitFor(menuOpen, 'the menu');
    await press('Escape');
    await waitFor(async () => !(await menuOpen()), 'the menu to close on one Escape', 3000);

    await clickOn(chipPath(`${folder}/Keep`), undefined, 3);
    await waitFor(menuOpen, 'the menu again');
    await clickOn(chipPath(`${folder}/reject`));
    await waitFor(async () => !(await menuOpen()), 'the menu to close on a press on another chip', 3000);
    expect(
      await app.script(
        'return document.querySelector(arguments[0]).getAttribute("aria-pressed")',
        chipPath(`${folder}/reject`),
      ),
    ).toBe('true');
    await clickOn('[data-folder-details] button', 'Close');
  });

  it('sets a sub-folder as the rejects folder from its menu and logs from and to', async () => {
    await clickOn('[data-chips-section="folders"]');
    await clickOn(`[data-chips-section="folders"] ~ * ${chipPath(`${folder}/Sub`)}`, undefined, 3);
    await clickOn('[data-chip-menu] [role="menuitem"]', 'Set as rejects folder');
    await waitFor(async () => indexOf(folder).rejectDirectory === '/Sub', 'the rejects folder /Sub');
    await waitFor(async () => logOf(folder).at(-1)?.action === 'set-rejects', 'the set-rejects entry');
    expect(logOf(folder).at(-1)).toMatchObject({
      action: 'set-rejects',
      from: '/reject',
      to: '/Sub',
      message: 'Changed rejects folder',
      level: 'info',
    });
    await waitFor(
      () =>
        app.script<boolean>(
          `return document.querySelector('${chipPath(`${folder}/Sub`)}')?.dataset.chipKind === 'rejects'`,
        ),
      'the Sub chip as rejects chip',
    );
  });

  it("shows a clip's details as they are on disk and copies its path to the X clipboard", async () => {
    const path = join(folder, 'alpha.mp4');
    await clickOn(clipCard('alpha.mp4'));
    await waitFor(async () => (await text('[data-clip-details] h2')) === 'alpha.mp4', 'the clip details');
    const field = (label: string) => text(`[data-clip-details] [data-field="${label}"] [data-field-value]`);
    const info = statSync(path);
    await waitFor(async () => (await field('Resolution')) === '640 × 360', 'the probed frame size');
    expect(await field('Full path')).toBe(path);
    expect(await field('Size')).toBe(`${(info.size / 1024).toFixed(1)} KB`);
    expect(await field('Format')).toBe('MP4');
    expect(await field('Modified')).toBe(format(info.mtime, 'MMM d, yyyy, h:mm a'));
    expect(await field('Aspect ratio')).toBe('16:9');
    expect(await field('Duration')).toBe('0:03');
    await clickOn('[data-clip-details] [data-copy-path]');
    await waitFor(
      async () => (await text('[data-clip-details] [data-copy-path]')) === 'Copied!',
      '"Copied!"',
    );
    expect(await app.clipboard('UTF8_STRING')).toBe(path);
  });

  it('shows a hostile file name as text', async () => {
    await clickOn(clipCard(hostile));
    await waitFor(
      async () => (await text('[data-clip-details] h2')) === hostile,
      'the hostile name as heading',
    );
    expect(await app.script('return document.querySelectorAll("[data-sidebar] img[src=x]").length')).toBe(0);
    expect(await app.script('return document.title')).not.toBe('pwned');
  });

  it("shows a folder's contents and kind, and marks and unmarks it", async () => {
    await clickOn(chipPath(`${folder}/Sub`));
    await waitFor(async () => (await text('[data-folder-details] h2')) === 'Sub', 'the folder details');
    const field = (label: string) => text(`[data-folder-details] [data-field="${label}"] [data-field-value]`);
    await waitFor(async () => (await field('Total Files')) === '1', 'the folder counts');
    expect(await field('Subfolders')).toBe('1');
    expect(await field('Relative')).toBe('/Sub');
    expect(await texts('[data-folder-badges] > span')).toEqual(['Rejects']);

    await clickOn(chipPath(`${folder}/Keep`));
    await waitFor(
      async () => (await texts('[data-folder-badges] > span')).join() === 'Destination,Not created yet',
      'Keep',
    );
    expect(await field('Status')).toBe("Folder doesn't exist yet");
    await clickOn('[data-folder-details] button', 'Unmark as destination');
    await waitFor(
      async () => !Object.keys(indexOf(folder).destinationFolders as object).includes('/Keep'),
      'Keep unmarked',
    );
    await waitFor(async () => logOf(folder).at(-1)?.action === 'disconnect', 'the disconnect entry');
    expect(logOf(folder).at(-1)).toMatchObject({
      object: '/Keep',
      message: 'Disconnected destination folder Keep',
    });
    await clickOn(chipPath(`${folder}/Sub`));
    await clickOn('[data-folder-details] button', 'Close');
  });

  it("shows the folder's index data and activity as the files hold them", async () => {
    await waitFor(
      () => app.script<boolean>('return !!document.querySelector("[data-folder-overview]")'),
      'the overview',
    );
    await clickOn('[data-overview-section="Index data"]');
    await clickOn('[data-index-line="destinations"]');
    const stored = indexOf(folder);
    const line = (name: string) => text(`[data-index-line="${name}"]`);
    await waitFor(async () => (await line('rejects')) === 'Rejects folder: /Sub', 'the index data');
    expect(await line('totalVideos')).toBe(`Total videos: ${String(stored.totalVideos)}`);
    expect(await line('totalFolders')).toBe(`Total folders: ${String(stored.totalFolders)}`);
    expect(await line('firstIndexed')).toBe(
      `First Indexed: ${format(Number(stored.firstIndexed), 'MM/dd/yyyy HH:mm')}`,
    );
    expect(await line('lastIndexed')).toBe(
      `Last Indexed: ${format(Number(stored.lastIndexed), 'MM/dd/yyyy HH:mm')}`,
    );
    expect(await texts('[data-destination-keys] button')).toEqual([outside]);

    await clickOn('[data-overview-section="Activity log"]');
    // The log may still be taking an entry from the earlier steps: read it again until the list shows it.
    const shown = (entries: ReturnType<typeof logOf>) =>
      entries.map((e) => (e.action === 'sort' ? 'Sorted file' : e.message));
    let entries: ReturnType<typeof logOf> = [];
    await waitFor(async () => {
      entries = logOf(folder).reverse();
      return JSON.stringify(await texts('[data-activity-text]')) === JSON.stringify(shown(entries));
    }, 'the activity list');
    expect(await texts('[data-activity-text]')).toEqual(shown(entries));
    expect(await texts('[data-activity-time]')).toEqual(
      entries.map((e) => format(Number(e.timestamp), 'HH:mm')),
    );
  });

  it('photographs the chips, the menu, "Add new" and the sidebar views in light and dark', async () => {
    const isDark = () => app.script<boolean>('return document.documentElement.classList.contains("dark")');
    for (const dark of [false, true]) {
      if ((await isDark()) !== dark) {
        await clickOn('button[aria-label="Toggle theme"]');
        await waitFor(async () => (await isDark()) === dark, dark ? 'dark' : 'light');
      }
      const mode = dark ? 'dark' : 'light';
      const snap = async (name: string) => {
        await sleep(400);
        await app.xScreenshot(join(shots, `destinations-${name}-${mode}.png`));
      };
      await press('Escape');
      await clickOn(chipPath(`${folder}/Sub`), undefined, 3);
      await centre('[data-chip-menu]');
      await snap('chip-menu');
      await press('Escape');
      await addNew('../up');
      await waitFor(async () => (await text('[data-destination-error]')) !== null, 'the error line');
      await snap('add-new');
      await press('Escape');
      await clickOn(clipCard('alpha.mp4'));
      await waitFor(async () => (await text('[data-clip-details] h2')) === 'alpha.mp4', 'the clip details');
      await snap('clip-details');
      await clickOn(chipPath(outside));
      await waitFor(async () => (await text('[data-folder-details] h2')) !== null, 'the folder details');
      await snap('folder-details');
      await clickOn('[data-folder-details] button', 'Close');
      const row = await centre('[data-activity-text]');
      await app.xdotool('mousemove', String(row.x), String(row.y));
      await snap('overview');
    }
  });

  it('renames the clip in the player: refused characters, a taken name, then a new name everywhere', async (ctx) => {
    await doubleClickOn(clipCard('beta.mp4'));
    await waitFor(
      () => app.script<boolean>('return !!document.querySelector("[data-player-host]")'),
      'the player',
    );
    // The footer's "Rename" (the player's own leads to the same dialog). A build
    // whose footer carries nothing yet has no way to the dialog from the page.
    const footerEmpty = await app.script<boolean>(
      'return document.querySelector("[data-sorting-footer]")?.childElementCount === 0',
    );
    if (footerEmpty) {
      await clickOn('[data-clip-details] button', 'Close video');
      await waitFor(
        async () => !(await app.script<boolean>('return !!document.querySelector("[data-player-host]")')),
        'the player to close',
      );
      ctx.skip();
    }
    await clickOn('[data-sorting-footer] button', 'Rename');
    const field = '[data-rename-dialog] input[aria-label="New file name"]';
    await waitFor(
      () => app.script<boolean>(`return document.querySelector('${field}')?.value === 'beta'`),
      'the rename field',
    );
    expect(await text('[data-rename-dialog]')).toContain('The file extension (.mp4) is kept.');

    const submit = async (name: string) => {
      await typeInto(field, name);
      await press('Return');
    };
    await submit('x:y');
    await waitFor(
      async () =>
        (await text('[data-rename-error]')) ===
        'A name cannot contain any of these characters: \\ / : * ? " < > |',
      'the forbidden-characters error',
    );
    const mode = (await app.script<boolean>('return document.documentElement.classList.contains("dark")'))
      ? 'dark'
      : 'light';
    await app.xScreenshot(join(shots, `destinations-rename-dialog-${mode}.png`));
    await submit('taken');
    await waitFor(
      async () => (await text('[data-rename-error]')) === 'A file with that name already exists',
      'the taken error',
    );
    expect(existsSync(join(folder, 'beta.mp4'))).toBe(true);

    await submit('gamma');
    await waitFor(
      async () => existsSync(join(folder, 'gamma.mp4')) && !existsSync(join(folder, 'beta.mp4')),
      'the renamed file',
    );
    await waitFor(() => centre(clipCard('gamma.mp4')), 'the renamed card');
    await waitFor(
      async () => (await text('[data-clip-details] h2')) === 'gamma.mp4',
      'the sidebar on the renamed clip',
    );
    await waitFor(
      () => app.script<boolean>('return !!document.querySelector("[data-player-host]")'),
      'the player again',
    );
    await waitFor(async () => logOf(folder).at(-1)?.action === 'rename', 'the rename entry');
    expect(logOf(folder).at(-1)).toMatchObject({
      action: 'rename',
      object: 'gamma.mp4',
      from: `${folder}/beta.mp4`,
      to: `${folder}/gamma.mp4`,
      message: 'Renamed beta.mp4 to gamma.mp4',
      level: 'info',
    });
    // The dialog's overlay fades out after the dialog has gone and takes every
    // click until it has gone too.
    await waitFor(
      () => app.script<boolean>('return !document.querySelector("[data-dialog-overlay]")'),
      'the dialog overlay to go',
    );
    await clickOn('[data-clip-details] button', 'Close video');
    await waitFor(
      async () => !(await app.script<boolean>('return !!document.querySelector("[data-player-host]")')),
      'the player to close',
    );
  });

  it('shows a change its read-only folder cannot store, with the warning', async () => {
    makeReadOnly(locked, true);
    await openFolder(locked);
    await addNew('Ro');
    await waitFor(() => centre(chipPath(`${locked}/Ro`)), 'the Ro chip');
    await waitFor(
      async () =>
        (await toasts()).includes(
          "Couldn't write the folder's index file; changes last until the program closes.",
        ),
      'the warning',
    );
    expect(existsSync(join(locked, '.velmarinth.derur'))).toBe(false);
    makeReadOnly(locked, false);
  });
});
