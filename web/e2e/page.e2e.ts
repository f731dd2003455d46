// The page end to end in the real program: title bar, menus, settings dialog,
// settings.json, theme and brightness across restarts, and screenshots.
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { appBinary, repoRoot, sleep, startApp, tempFolder, waitFor, type App } from './harness';

const shots = join(repoRoot, 'build', 'e2e-screenshots');

interface Box {
  x: number;
  y: number;
}

/** The centre of the first element matching `selector` whose text is `text` (when given), in window pixels. */
async function centre(app: App, selector: string, text?: string): Promise<Box> {
  const box = await waitFor(
    () =>
      app.script<Box | null>(
        `const [selector, text] = arguments;
         const el = [...document.querySelectorAll(selector)].find(
           (e) => text == null || e.textContent.trim() === text);
         if (!el) return null;
         el.scrollIntoView({ block: 'center', inline: 'center' });
         const r = el.getBoundingClientRect();
         if (r.width === 0) return null;
         return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
        selector,
        text ?? null,
      ),
    `${selector} ${text ?? ''}`,
  );
  return box;
}

async function clickOn(app: App, selector: string, text?: string): Promise<void> {
  const { x, y } = await centre(app, selector, text);
  await app.click(x, y);
  await sleep(150);
}

/** Opens a menu of the menu bar with a real click, once more when the first press went unseen. */
async function openMenu(app: App, label: string): Promise<void> {
  for (let attempt = 0; ; attempt++) {
    await clickOn(app, '[data-menubar-trigger]', label);
    const open = await waitFor(
      () => app.script<boolean>("return !!document.querySelector('[role=menu][data-state=open]')"),
      `the ${label} menu`,
      2000,
    ).catch(() => false);
    if (open) return;
    if (attempt === 2) throw new Error(`the ${label} menu did not open`);
  }
}

async function closeMenus(app: App): Promise<void> {
  for (let i = 0; i < 4; i++) {
    const open = await app.script<boolean>("return !!document.querySelector('[role=menu]')");
    if (!open) return;
    await app.key('Escape');
    await sleep(100);
  }
}

/** A picture of the page as the web view painted it (WebDriver's own screenshot). */
async function shot(app: App, name: string): Promise<void> {
  await sleep(200);
  writeFileSync(join(shots, `${name}.png`), await app.driver.takeScreenshot(), 'base64');
}

async function openDialog(app: App, button: string): Promise<void> {
  await clickOn(app, `button[aria-label="${button}"]`);
  await waitFor(() => app.script<boolean>("return !!document.querySelector('[role=dialog]')"), 'the dialog');
  await sleep(400);
}

async function closeDialog(app: App): Promise<void> {
  await app.key('Escape');
  await waitFor(
    () => app.script<boolean>("return !document.querySelector('[role=dialog], [data-dialog-overlay]')"),
    'the dialog to close',
  );
  await sleep(300);
}

async function hoverOn(app: App, selector: string, text: string): Promise<void> {
  const { x, y } = await centre(app, selector, text);
  await app.xdotool('mousemove', String(x - 20), String(y));
  await sleep(50);
  await app.xdotool('mousemove', String(x), String(y));
  await sleep(250);
}

const menuItems = (app: App) =>
  app.script<{ label: string; disabled: boolean }[]>(
    `return [...document.querySelectorAll('[role=menu] [role^=menuitem], [role=menu] [data-menubar-group-heading], [role=menu] [data-menu-group-heading]')]
       .map((e) => ({ label: e.textContent.trim(), disabled: e.hasAttribute('data-disabled') }));`,
  );

const run = promisify(execFile);

interface Direct {
  click(at: Box): Promise<void>;
  move(at: Box): Promise<void>;
  key(combo: string): Promise<void>;
  screenshot(file: string): Promise<void>;
  pixel(file: string, x: number, y: number): Promise<[number, number, number]>;
  exited(): Promise<number>;
  stop(): Promise<void>;
}

/** The program started without a driver on a display of its own, driven by X input. */
async function launchDirect(dataHome: string, cacheHome: string): Promise<Direct> {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x900x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise<string>((done, reject) => {
    let text = '';
    xvfb.stdio[3]?.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes('\n')) done(`:${text.trim()}`);
    });
    xvfb.once('exit', () => reject(new Error('Xvfb ended early')));
  });
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    DISPLAY: display,
    GDK_BACKEND: 'x11',
    XDG_DATA_HOME: dataHome,
    XDG_CACHE_HOME: cacheHome,
  };
  delete env.WEBKIT_INSPECTOR_SERVER;
  const program = spawn('dbus-run-session', ['--', appBinary], { env, stdio: 'ignore', detached: true });
  const exit = new Promise<number>((done) => program.once('exit', (code) => done(code ?? -1)));
  const x = async (...args: string[]) => (await run('xdotool', args, { env })).stdout.trim();
  await waitFor(
    async () => (await x('search', '--onlyvisible', '--name', '^velmarinth$').catch(() => '')) !== '',
    'the window',
  );
  const stop = async () => {
    try {
      if (program.pid) process.kill(-program.pid, 'SIGTERM');
    } catch {
      // already gone
    }
    xvfb.kill();
  };
  return {
    async click(at) {
      await x('mousemove', String(at.x), String(at.y));
      await sleep(100);
      await x('click', '1');
      await sleep(400);
    },
    async move(at) {
      await x('mousemove', String(at.x - 20), String(at.y));
      await sleep(50);
      await x('mousemove', String(at.x), String(at.y));
      await sleep(400);
    },
    async key(combo) {
      await x('key', combo);
      await sleep(200);
    },
    async screenshot(file) {
      await run('import', ['-window', 'root', file], { env });
    },
    async pixel(file, px, py) {
      const { stdout } = await run('convert', [
        file,
        '-format',
        `%[fx:int(255*p{${px},${py}}.r)],%[fx:int(255*p{${px},${py}}.g)],%[fx:int(255*p{${px},${py}}.b)]`,
        'info:',
      ]);
      const [r = 0, g = 0, b = 0] = stdout.trim().split(',').map(Number);
      return [r, g, b];
    },
    async exited() {
      const code = await Promise.race([exit, sleep(10000).then(() => -2)]);
      xvfb.kill();
      return code;
    },
    stop,
  };
}

/**
 * Takes screenshots until the pixel at a point passes `test` (the page paints a
 * while after the window shows, longer on a loaded machine); answers the last
 * pixel seen, which fails the caller's check when the page never got there.
 */
async function paintedAt(
  direct: Direct,
  file: string,
  { x, y }: { x: number; y: number },
  test: (rgb: number[]) => boolean,
): Promise<number[]> {
  const deadline = Date.now() + 60000;
  for (;;) {
    await direct.screenshot(file);
    const rgb = await direct.pixel(file, x, y);
    if (test(rgb) || Date.now() > deadline) return rgb;
    await sleep(250);
  }
}

/** Whether the program has the store plug-in; the settings file tests need it. */
async function hasStore(app: App): Promise<boolean> {
  const answer = await app.call('plugin:store|load', { path: 'settings.json', autoSave: false });
  return answer.ok;
}

function findFile(folder: string, name: string): string | null {
  for (const entry of readdirSync(folder)) {
    const path = join(folder, entry);
    if (entry === name) return path;
    if (statSync(path).isDirectory()) {
      const found = findFile(path, name);
      if (found) return found;
    }
  }
  return null;
}

const rootState = (app: App) =>
  app.script<{ dark: boolean; theme: string | null }>(
    `return { dark: document.documentElement.classList.contains('dark'),
              theme: document.documentElement.getAttribute('data-theme') };`,
  );

const workspaceShown = (app: App) =>
  waitFor(
    () => app.script<boolean>("return !!document.querySelector('[data-settings-ready=true]')"),
    'the workspace',
  );

describe('the page in the program', () => {
  const dataHome = tempFolder('page-data');
  const cacheHome = tempFolder('page-cache');
  let app: App | null = null;

  const startIn = async (home: string) => {
    const started = await startApp({ dataHome: home, cacheHome });
    app = started;
    await workspaceShown(started);
    return started;
  };
  const start = () => startIn(dataHome);
  afterEach(async () => {
    await app?.quit();
    app = null;
  });
  beforeAll(() => mkdirSync(shots, { recursive: true }));
  afterAll(() => undefined);

  it('has every menu and item with its label', async () => {
    const home = tempFolder('page-menu-data');
    const app = await startIn(home);
    const triggers = await app.script<string[]>(
      "return [...document.querySelectorAll('[data-menubar-trigger]')].map((e) => e.textContent.trim())",
    );
    expect(triggers).toEqual(['File', 'Edit', 'Selection', 'View', 'Session', 'Help']);

    for (const menu of ['File', 'Edit', 'Selection', 'Session']) {
      await openMenu(app, menu);
      expect(await menuItems(app)).toEqual([{ label: 'coming soon!', disabled: true }]);
      await closeMenus(app);
    }

    await openMenu(app, 'Help');
    expect(await menuItems(app)).toEqual([
      { label: 'Quick Guide', disabled: false },
      { label: 'Tips', disabled: true },
      { label: 'Shortcuts', disabled: true },
      { label: 'Check for Updates', disabled: true },
      { label: 'About', disabled: false },
      { label: 'Donate', disabled: false },
    ]);
    await closeMenus(app);

    await openMenu(app, 'View');
    expect((await menuItems(app)).map((i) => i.label)).toEqual(['Thumbnails', 'Appearance']);
    await hoverOn(app, '[data-menubar-sub-trigger]', 'Thumbnails');
    await hoverOn(app, '[data-menubar-sub-trigger]', 'Previews');
    const thumbnails = (await menuItems(app)).map((i) => i.label);
    expect(thumbnails).toEqual(
      expect.arrayContaining([
        'Show thumbnails',
        'Enable blurhash',
        'Previews',
        'play',
        'frame skip',
        'disabled',
      ]),
    );
    await hoverOn(app, '[data-menubar-sub-trigger]', 'Appearance');
    await hoverOn(app, '[data-menubar-sub-trigger]', 'Pretty titles');
    await shot(app, 'menu-appearance');
    const appearance = (await menuItems(app)).map((i) => i.label);
    expect(appearance).toEqual(
      expect.arrayContaining([
        'Theme',
        'Default',
        'Monkey business',
        'Bubbly experiements',
        'Brightness',
        'Light',
        'Dark',
        'System',
        'Action display',
        'Keys',
        'List',
        'Pretty titles',
        'Remove extension',
        'Remove date',
        'Remove hyphens',
        'Remove underscores',
      ]),
    );

    // A tick item changes its setting and leaves the menu open; the record is written whole.
    await clickOn(app, '[role=menuitemcheckbox]', 'Remove date');
    expect(await app.script<boolean>("return !!document.querySelector('[role=menu]')")).toBe(true);
    if (!(await hasStore(app))) return; // without the store plug-in there is no file to look at
    const file = join(home, 'org.velmarinth.app', 'settings.json');
    await waitFor(async () => {
      try {
        return readFileSync(file, 'utf8').includes('removeDate');
      } catch {
        return false;
      }
    }, 'settings.json');
    expect(JSON.parse(readFileSync(file, 'utf8'))).toEqual({
      prettyTitles: {
        removeExtension: true,
        removeDate: true,
        removeHyphens: false,
        removeUnderscores: false,
      },
    });
  });

  it('keeps a setting changed in the dialog in settings.json and shows it after a restart', async (context) => {
    let app = await start();
    if (!(await hasStore(app))) context.skip('the store plug-in is not registered');
    await openDialog(app, 'Settings');
    await clickOn(app, '[role=dialog] label', 'Percentage');
    await clickOn(app, '[role=switch][aria-label="Generate BlurHash"]');
    await sleep(300);
    await app.script("document.querySelector('[role=dialog]').scrollTop = 0");
    await app.driver.sleep(200);
    await shot(app, 'settings-light');

    const file = await waitFor(async () => findFile(dataHome, 'settings.json'), 'settings.json');
    const text = readFileSync(file, 'utf8');
    expect(JSON.parse(text)).toEqual({ skipMode: 'percentage', generateBlurhash: false });
    expect(text).toBe(JSON.stringify(JSON.parse(text), null, 2) + (text.endsWith('\n') ? '\n' : ''));
    await app.quit();

    app = await start();
    await openDialog(app, 'Settings');
    const shown = await app.script<{ percentage: string | null; blurhash: string | null; unit: string }>(
      `return {
         percentage: document.querySelector('#skip-mode-percentage')?.getAttribute('data-state') ?? null,
         blurhash: document.querySelector('[role=switch][aria-label="Generate BlurHash"]')?.getAttribute('data-state') ?? null,
         unit: document.querySelector('[data-row=Skip]').textContent };`,
    );
    expect(shown.percentage).toBe('checked');
    expect(shown.blurhash).toBe('unchecked');
    expect(shown.unit).not.toContain('seconds');
  });

  it('sets an unreadable settings.json aside, starts with the defaults and keeps saving', async (context) => {
    const home = tempFolder('page-corrupt-data');
    const folder = join(home, 'org.velmarinth.app');
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, 'settings.json'), '{ "skipAmount": 5, oops');
    const app = await startIn(home);
    if (!(await hasStore(app))) context.skip('the store plug-in is not registered');
    await openDialog(app, 'Settings');
    const amount = await app.script<string>(
      'return document.querySelector(\'[aria-label="Skip amount"]\').value',
    );
    expect(amount).toBe('10');
    await clickOn(app, '[role=switch][aria-label="Adaptive volume"]');
    await waitFor(async () => {
      const text = readFileSync(join(folder, 'settings.json'), 'utf8');
      return text.includes('adaptiveVolume') ? text : null;
    }, 'the new settings.json');
    expect(JSON.parse(readFileSync(join(folder, 'settings.json'), 'utf8'))).toEqual({
      adaptiveVolume: false,
    });
    const aside = readdirSync(folder).filter((name) => name.startsWith('settings.json.corrupt-'));
    expect(aside).toHaveLength(1);
    expect(readFileSync(join(folder, aside[0] ?? ''), 'utf8')).toBe('{ "skipAmount": 5, oops');
  });

  it('minimizes, maximizes (the icon follows) and closes the window from the title bar', async () => {
    const app = await start();
    // Maximising and minimising are requests to a window manager; bare Xvfb has none.
    const manager = spawn('openbox', ['--sm-disable'], {
      env: { ...process.env, DISPLAY: app.display },
      stdio: 'ignore',
    });
    try {
      await sleep(800);
      const visible = () => app.xdotool('search', '--onlyvisible', '--name', '^velmarinth$').catch(() => '');
      const id = await waitFor(async () => (await visible()).split('\n')[0], 'the window');
      const maximizeShown = () =>
        app.script<boolean>('return !!document.querySelector("button[aria-label=Maximize]")');
      expect(await maximizeShown()).toBe(true);

      await clickOn(app, 'button[aria-label="Maximize"]');
      await waitFor(() => app.invoke<boolean>('plugin:window|is_maximized'), 'the window to be maximized');
      await waitFor(
        () => app.script<boolean>('return !!document.querySelector("button[aria-label=Restore]")'),
        'the restore icon',
      );
      expect(await app.xdotool('getwindowgeometry', id)).toContain('1600x900');
      await shot(app, 'window-maximized');

      await clickOn(app, 'button[aria-label="Restore"]');
      await waitFor(
        async () => !(await app.invoke<boolean>('plugin:window|is_maximized')),
        'the window to be restored',
      );
      await waitFor(maximizeShown, 'the maximize icon');

      // A double click on a drag region toggles maximised; pressing and moving drags the window.
      const region = await centre(app, '[data-window-drag-region].flex-1');
      await sleep(800); // past the double-click time of the last click
      await app.xdotool('mousemove', String(region.x), String(region.y));
      await app.xdotool('click', '--repeat', '2', '--delay', '80', '1');
      await waitFor(() => app.invoke<boolean>('plugin:window|is_maximized'), 'maximized by a double click');
      await waitFor(
        () => app.script<boolean>('return !!document.querySelector("button[aria-label=Restore]")'),
        'the restore icon after a double click',
      );
      // The window has moved and grown under the pointer: point at the region afresh.
      const maximizedRegion = await centre(app, '[data-window-drag-region].flex-1');
      await app.xdotool('mousemove', String(maximizedRegion.x), String(maximizedRegion.y));
      await sleep(800); // past the double-click time, so the next two clicks count afresh
      await app.xdotool('click', '--repeat', '2', '--delay', '80', '1');
      await waitFor(async () => !(await app.invoke<boolean>('plugin:window|is_maximized')), 'restored again');
      await waitFor(maximizeShown, 'the maximize icon again');

      const position = async () =>
        /Position: (\d+),(\d+)/.exec(await app.xdotool('getwindowgeometry', id))?.slice(1);
      const before = await position();
      await app.xdotool('mousemove', String(region.x), String(region.y));
      await app.xdotool('mousedown', '1');
      for (const step of [10, 40, 80, 120]) {
        await app.xdotool('mousemove', String(region.x + step), String(region.y + step));
        await sleep(60);
      }
      await app.xdotool('mouseup', '1');
      await waitFor(
        async () => JSON.stringify(await position()) !== JSON.stringify(before),
        'the window to move',
      );
      await app.xdotool('windowmove', id, '0', '0');
      await sleep(300);

      // Pressing on the border of the frameless window and dragging resizes it.
      const size = async () => /Geometry: (\d+x\d+)/.exec(await app.xdotool('getwindowgeometry', id))?.[1];
      const sizeBefore = await size();
      await app.xdotool('mousemove', '1363', '400');
      await app.xdotool('mousedown', '1');
      for (const x of [1340, 1300, 1250, 1200]) {
        await app.xdotool('mousemove', String(x), '400');
        await sleep(60);
      }
      await app.xdotool('mouseup', '1');
      await waitFor(async () => (await size()) !== sizeBefore, 'the window to be resized from its border');

      await clickOn(app, 'button[aria-label="Minimize"]');
      await waitFor(async () => (await visible()) === '', 'the window to be minimized');
      await app.xdotool('windowactivate', '--sync', id);
      await waitFor(async () => (await visible()) !== '', 'the window back');
      await sleep(300);

      await clickOn(app, 'button[aria-label="Close"]');
      expect(await app.waitForExit()).toBe(0);
    } finally {
      manager.kill();
    }
  });

  it('shows the colour themes in light and dark', async () => {
    const app = await start();
    await openMenu(app, 'View');
    await hoverOn(app, '[data-menubar-sub-trigger]', 'Appearance');
    await clickOn(app, '[role=menuitemradio]', 'Light');
    await closeMenus(app);
    expect(await rootState(app)).toMatchObject({ dark: false });
    await shot(app, 'page-light');
    await openDialog(app, 'Settings');
    await shot(app, 'settings-light-default');
    await closeDialog(app);

    await clickOn(app, 'button[aria-label="Toggle theme"]');
    expect(await rootState(app)).toMatchObject({ dark: true });
    await shot(app, 'page-dark');
    for (const [label, theme] of [
      ['Monkey business', 'monkey'],
      ['Bubbly experiements', 'bubbly'],
      ['Default', 'default'],
    ] as const) {
      await openMenu(app, 'View');
      await hoverOn(app, '[data-menubar-sub-trigger]', 'Appearance');
      await clickOn(app, '[role=menuitemradio]', label);
      await closeMenus(app);
      expect(await rootState(app)).toEqual({ dark: true, theme });
      await openDialog(app, 'Settings');
      await shot(app, `settings-dark-${theme}`);
      await closeDialog(app);
    }
    await openDialog(app, 'Help');
    await shot(app, 'help-dark');
  });

  // A WebDriver session keeps the web view's local storage in memory only, so
  // this test starts the program on its own and drives it with X input alone.
  it('keeps the brightness and the colour theme across a restart', async () => {
    // Where the controls are, measured once in a driven session (the layout is fixed).
    const app = await start();
    const toggle = await centre(app, 'button[aria-label="Toggle theme"]');
    const view = await centre(app, '[data-menubar-trigger]', 'View');
    await openMenu(app, 'View');
    const appearance = await centre(app, '[data-menubar-sub-trigger]', 'Appearance');
    await hoverOn(app, '[data-menubar-sub-trigger]', 'Appearance');
    const monkey = await centre(app, '[role=menuitemradio]', 'Monkey business');
    const close = await centre(app, 'button[aria-label="Close"]');
    await app.quit();

    const home = tempFolder('page-theme-data');
    const first = await launchDirect(home, cacheHome);
    // An empty spot of the content area; the first start follows the system's (light) brightness.
    const spot = { x: 200, y: 700 };
    const darkMonkey = ([r = 0, g = 0, b = 0]: number[]) => r + g + b < 120 && g > r && g > b;
    await paintedAt(
      first,
      join(shots, 'restart-first.png'),
      spot,
      ([r = 0, g = 0, b = 0]) => r + g + b > 300,
    );
    await first.click(toggle);
    // A loaded machine may open the sub-menu late and lose the click: choose again until it shows.
    for (let attempt = 0; attempt < 3; attempt++) {
      await first.click(view);
      await first.move(appearance);
      await first.click(monkey);
      await first.key('Escape');
      await first.key('Escape');
      const chosen = join(shots, 'restart-chosen.png');
      await first.screenshot(chosen);
      if (darkMonkey(await first.pixel(chosen, spot.x, spot.y))) break;
    }
    await first.click(close);
    expect(await first.exited()).toBe(0);

    const second = await launchDirect(home, cacheHome);
    try {
      // The empty content area shows the dark "monkey" background: dark and green-tinted.
      const seen = await paintedAt(second, join(shots, 'restart-dark-monkey.png'), spot, darkMonkey);
      expect(darkMonkey(seen)).toBe(true);
    } finally {
      await second.stop();
    }
  }, 180000);
});
