// The folder view in the real program with real X input: search, type
// filters, grid and table, sorting, keys, the clip menu, the player seam,
// hover previews, dragging a clip out to another program, and the index
// counts following the folder; screenshots of the grid and the table.
import { spawn, type ChildProcess } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { ffmpeg, makeTestClip } from './clips';
import { repoRoot, sleep, startApp, tempFolder, waitFor, type App } from './harness';
import { typeFolderPath } from './home-tab';
import { pixel } from './screen';

const here = dirname(fileURLToPath(import.meta.url));
const shots = join(repoRoot, 'build', 'e2e-screenshots');

function makeAudio(file: string) {
  ffmpeg('-f', 'lavfi', '-i', 'sine=duration=2', file);
}

// Names and durations: listing order on disk is arbitrary, so tests look clips up by name.
const CLIPS: [string, number][] = [
  ['Beach Day 2023-05-17.mp4', 6],
  ['beach night.mp4', 3],
  ['clip 10.mp4', 2],
  ['clip 9.mp4', 5],
  ['mountain.mkv', 4],
  ['zebra-run.mp4', 8],
];

describe('folder view', () => {
  let app: App;
  let folder: string;

  const centre = (selector: string, text?: string) => app.centre(selector, text);
  const clickOn = (selector: string, text?: string, button = 1) => app.clickOn(selector, text, button);

  /** The card (grid) or row (table) of a clip, by file name. */
  const clipSelector = (name: string) => `[data-video-index]:has([title="${name.replace(/"/g, '\\"')}"])`;

  const count = () =>
    app.script<string | null>("return document.querySelector('[data-video-count]')?.textContent ?? null");
  const shownNames = () =>
    app.script<string[]>(
      `return [...document.querySelectorAll('[data-list-area] [data-video-index]')]
         .sort((a, b) => a.dataset.videoIndex - b.dataset.videoIndex)
         .map((e) => e.querySelector('[title]').getAttribute('title'))`,
    );
  const selectedName = () =>
    app.script<string | null>(
      `const list = document.querySelector('[data-list-area]');
       const id = list.getAttribute('aria-activedescendant');
       const el = id && document.getElementById(id);
       return el ? el.querySelector('[title]').getAttribute('title') : null;`,
    );
  const focusedIsList = () =>
    app.script<boolean>("return document.activeElement === document.querySelector('[data-list-area]')");
  /** Ctrl+F, then waits until the search box has the focus. */
  const focusSearch = async () => {
    await press('ctrl+f');
    await waitFor(
      () =>
        app.script<boolean>(
          "return document.activeElement?.getAttribute('aria-label') === 'Search videos by name'",
        ),
      'the search box focused',
    );
  };
  /** The keys may reach a busy page late: wait for the selection they make. */
  const waitForSelected = (name: string | null | undefined) =>
    waitFor(async () => (await selectedName()) === name, `the selection ${name}`).catch(async (e) => {
      throw new Error(`${(e as Error).message} (selected: ${await selectedName()})`);
    });
  const waitForCount = (text: string) => waitFor(async () => (await count()) === text, `the count ${text}`);
  const press = async (...keys: string[]) => {
    for (const key of keys) await app.xdotool('key', '--clearmodifiers', key);
    await sleep(150);
  };

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    folder = tempFolder('folder-view');
    CLIPS.forEach(([name, seconds], i) => makeTestClip(join(folder, name), seconds, i * 50));
    makeAudio(join(folder, 'song.mp3'));
    makeAudio(join(folder, 'voice.m4a'));
    app = await startApp({ env: { LANG: 'en_US.UTF-8' } });
    // Open the folder as a user does: paste its path on the home tab.
    await typeFolderPath(app, folder);
    // The errors the page raises while the folder opens and lays its grid out.
    await app.script(`window.__pageErrors = [];
       addEventListener('error', (event) => window.__pageErrors.push(event.message));
       addEventListener('unhandledrejection', (event) => window.__pageErrors.push(String(event.reason)));`);
    await press('Return');
    await waitFor(async () => (await shownNames()).length === 6, 'the grid of six clips', 20000);
  });

  // Each test starts from the grid with no search, no menu, no player and no selection.
  beforeEach(async () => {
    for (let i = 0; i < 3; i++) {
      const open = await app.script<boolean>(
        'return !!document.querySelector(\'[role=menu], [aria-label="Video player"]\')',
      );
      if (!open) break;
      await press('Escape');
    }
    await waitFor(
      () => app.script<boolean>('return !document.querySelector(\'[aria-label="Video player"]\')'),
      'the player closed',
    );
    if (await app.script<boolean>('return !!document.querySelector(\'button[aria-label="Clear search"]\')'))
      await clickOn('button[aria-label="Clear search"]');
    if (await app.script<boolean>("return !!document.querySelector('table')"))
      await clickOn('[aria-label="Grid view"]');
    if (await selectedName()) {
      await app.script("document.querySelector('[data-list-area]').focus({ preventScroll: true })");
      await press('Escape');
    }
    await waitFor(async () => (await shownNames()).length >= 6, 'the whole grid');
  });

  afterAll(async () => {
    await app?.quit();
    rmSync(folder, { recursive: true, force: true });
  });

  it('opens the folder and settles its grid without an error on the page', async () => {
    // The rows' measured heights change the grid's height inside the layout
    // observers' delivery: an observer of the grid then reports a loop.
    await sleep(2000);
    expect(await app.script<string[]>('return window.__pageErrors')).toEqual([]);
  });

  it('shows six clips with the count, hiding mp3 and m4a until their toggle is on', async () => {
    expect(await count()).toBe('6 of 8');
    expect((await shownNames()).sort()).toEqual(CLIPS.map(([n]) => n).sort());
    await clickOn('[data-type-toggle="mp3"]');
    await waitForCount('7 of 8');
    expect(await shownNames()).toContain('song.mp3');
    expect(
      await app.script<string>(
        'return document.querySelector(\'[data-type-toggle="mp3"]\').getAttribute("aria-pressed")',
      ),
    ).toBe('true');
    await clickOn('[data-type-toggle="mp3"]');
    await clickOn('[data-type-toggle="mkv"]');
    await waitForCount('5 of 8');
    expect(await shownNames()).not.toContain('mountain.mkv');
    await clickOn('[data-type-toggle="mkv"]');
    await waitForCount('6 of 8');
  });

  it('applies the search after a pause in typing, clears it on Escape and selects the first clip on Enter', async () => {
    // Note when the typed text arrives and when the shown list changes.
    await app.script(`
      window.__search = { inputs: [], changes: [] };
      document.querySelector('input[aria-label="Search videos by name"]').addEventListener('input', () => window.__search.inputs.push(performance.now()));
      new MutationObserver(() => window.__search.changes.push(performance.now()))
        .observe(document.querySelector('[data-video-count]'), { characterData: true, childList: true, subtree: true });
    `);
    await focusSearch();
    await app.xdotool('type', '--delay', '30', 'beACH');
    // xdotool returns once the keys are sent; a busy page may still be taking them in.
    await waitFor(
      async () =>
        (await app.script<string>(
          'return document.querySelector(\'input[aria-label="Search videos by name"]\').value',
        )) === 'beACH',
      'the typed search',
    );
    await waitForCount('2 of 8');
    const timing = await app.script<{ inputs: number[]; changes: number[] }>('return window.__search');
    expect(timing.inputs).toHaveLength(5);
    // The list changed only once typing had paused for the debounce time: every change
    // comes at least that long after the keystroke before it (a stalled page may take
    // the keys in bursts, so a change can fall between two of them).
    expect(timing.changes.length).toBeGreaterThan(0);
    for (const change of timing.changes) {
      const before = timing.inputs.filter((t) => t <= change).at(-1);
      expect(before).toBeDefined();
      expect(change - before!).toBeGreaterThanOrEqual(110);
    }
    expect((await shownNames()).sort()).toEqual(['Beach Day 2023-05-17.mp4', 'beach night.mp4']);

    await press('Escape');
    await waitForCount('6 of 8');
    expect(await focusedIsList()).toBe(true);
    expect(
      await app.script<string>(
        'return document.querySelector(\'input[aria-label="Search videos by name"]\').value',
      ),
    ).toBe('');

    await focusSearch();
    await app.xdotool('type', '--delay', '10', 'night');
    await press('Return');
    await waitForCount('1 of 8');
    await waitFor(async () => (await selectedName()) === 'beach night.mp4', 'the first clip selected');
    expect(await focusedIsList()).toBe(true);

    // ArrowDown does the same; the selected clip, hidden by the new search, gives way to the first shown.
    await focusSearch();
    await app.xdotool('type', '--delay', '10', 'zebra');
    await press('Down');
    await waitForCount('1 of 8');
    await waitFor(async () => (await selectedName()) === 'zebra-run.mp4', 'the first clip selected');
    // The clear button empties the search and leaves the focus in the search box.
    await clickOn('button[aria-label="Clear search"]');
    await waitForCount('6 of 8');
    expect(
      await app.script<boolean>(
        "return document.activeElement.getAttribute('aria-label') === 'Search videos by name'",
      ),
    ).toBe(true);
  });

  it('moves the selection with the arrow keys, Home and End, and clears it with Escape', async () => {
    const names = await shownNames();
    await clickOn(clipSelector(names[0]!));
    await waitFor(async () => (await selectedName()) === names[0], 'the clicked clip');
    const columns = await app.script<number>(
      `const cards = [...document.querySelectorAll('[data-video-index]')];
       return cards.filter((c) => c.getBoundingClientRect().top === cards[0].getBoundingClientRect().top).length;`,
    );
    await press('Right');
    await waitForSelected(names[1]);
    await press('Left', 'Left');
    await waitForSelected(names[0]);
    await press('Down');
    await waitForSelected(names[Math.min(columns, names.length - 1)]);
    await press('End');
    await waitForSelected(names.at(-1));
    await press('Home');
    await waitForSelected(names[0]);
    await press('Escape');
    await waitForSelected(null);
    await press('Down');
    await waitForSelected(names[0]);
  });

  it('shows the clip menu with its items, and Play reaches the player', async () => {
    await clickOn(clipSelector('clip 9.mp4'), undefined, 3);
    const items = await waitFor(
      () =>
        app.script<{ text: string; disabled: boolean }[] | null>(
          `const menu = document.querySelector('[data-video-menu]');
           return menu ? [...menu.querySelectorAll('[role=menuitem]')].map((i) => ({ text: i.textContent.trim(), disabled: i.hasAttribute('data-disabled') })) : null;`,
        ),
      'the clip menu',
    );
    expect(items).toEqual([
      { text: 'Play', disabled: false },
      { text: 'Open with default app', disabled: false },
      { text: 'Show in file manager', disabled: false },
      { text: 'Rename', disabled: true },
      { text: 'Copy file', disabled: true },
    ]);
    expect(
      await app.script<string>(
        "return document.querySelector('[data-video-menu] .truncate').textContent.trim()",
      ),
    ).toBe('clip 9.mp4');
    expect(await selectedName()).toBe('clip 9.mp4');
    await clickOn('[data-video-menu] [role=menuitem]', 'Play');
    await waitForPlayer('the player');
    expect(await app.script<boolean>("return document.querySelector('[data-browsing-area]').inert")).toBe(
      true,
    );
    await closePlayer();
  });

  async function waitForPlayer(what: string) {
    await waitFor(
      () => app.script<boolean>('return !!document.querySelector(\'[aria-label="Video player"]\')'),
      what,
      30000,
    );
  }

  async function closePlayer() {
    await press('Escape');
    await waitFor(
      () => app.script<boolean>('return !document.querySelector(\'[aria-label="Video player"]\')'),
      'the player to close',
    );
  }

  it('opens the player on a double click and on Enter, with the selection following it', async () => {
    const { x, y } = await centre(clipSelector('zebra-run.mp4'));
    await app.xdotool('mousemove', String(x), String(y));
    await app.xdotool('click', '--repeat', '2', '--delay', '80', '1');
    await waitForPlayer('the player');
    expect(await selectedName()).toBe('zebra-run.mp4');
    await closePlayer();
    expect(await app.script<boolean>("return document.querySelector('[data-browsing-area]').inert")).toBe(
      false,
    );
    await clickOn(clipSelector('clip 10.mp4'));
    await waitForSelected('clip 10.mp4');
    await waitFor(focusedIsList, 'the list focused');
    await press('Return');
    await waitForPlayer('the player');
    await closePlayer();
    // The list has the keyboard again (it lost it while inert): Enter plays the clip once more.
    await waitFor(focusedIsList, 'the list focused after the player');
    await press('Return');
    await waitForPlayer('the player again');
    await closePlayer();
  });

  it('shows the table and cycles the header sort: ascending, descending, none', async () => {
    await clickOn('[aria-label="Table view"]');
    await waitFor(
      () => app.script<boolean>("return !!document.querySelector('table tbody tr[data-video-index]')"),
      'the table',
    );
    const listing = await shownNames();
    const nameHeader = () =>
      app.script<string>("return [...document.querySelectorAll('thead button')][0].textContent.trim()");
    const sortBy = async (label: string, marker: string) => {
      await sleep(400);
      await clickOn('thead button', label);
      await waitFor(async () => (await nameHeader()) === marker, `the marker ${marker}`);
    };
    await sortBy('Name', 'Name↑');
    expect(await shownNames()).toEqual([
      'Beach Day 2023-05-17.mp4',
      'beach night.mp4',
      'clip 9.mp4',
      'clip 10.mp4',
      'mountain.mkv',
      'zebra-run.mp4',
    ]);
    await sortBy('Name↑', 'Name↓');
    expect((await shownNames())[0]).toBe('zebra-run.mp4');
    await sortBy('Name↓', 'Name');
    expect(await shownNames()).toEqual(listing);

    // By duration: every clip is probed first, then the table sorts.
    await clickOn('thead button', 'Duration');
    await waitFor(
      async () =>
        JSON.stringify(await shownNames()) ===
        JSON.stringify([...CLIPS].sort((a, b) => a[1] - b[1]).map(([n]) => n)),
      'the table sorted by duration',
      20000,
    );
    const durations = await app.script<string[]>(
      "return [...document.querySelectorAll('tbody tr[data-video-index]')].map((r) => r.children[2].textContent.trim())",
    );
    expect(durations).toEqual(['0:02', '0:03', '0:04', '0:05', '0:06', '0:08']);

    // Up and down move by one row; left and right do nothing here.
    await clickOn(clipSelector('beach night.mp4'));
    await press('Down');
    expect(await selectedName()).toBe('mountain.mkv');
    await press('Right');
    expect(await selectedName()).toBe('mountain.mkv');
    // Back to no sort.
    for (const label of ['Duration↑', 'Duration↓']) {
      await sleep(400);
      await clickOn('thead button', label);
    }
    await waitFor(
      () =>
        app.script<boolean>(
          "return [...document.querySelectorAll('thead button')][1].textContent.trim() === 'Duration'",
        ),
      'no sort',
    );
  });

  it('looks right in light and dark, grid and table', async () => {
    // Every card has its thumbnail first.
    await clickOn('[aria-label="Grid view"]');
    await waitFor(
      () =>
        app.script<boolean>(
          'return document.querySelectorAll(\'[data-thumbnail-card] img[alt]:not([alt=""])\').length === 6',
        ),
      'the thumbnails',
      20000,
    );
    await clickOn(clipSelector('clip 9.mp4'));
    for (const brightness of ['light', 'dark']) {
      const dark = await app.script<boolean>("return document.documentElement.classList.contains('dark')");
      if (dark !== (brightness === 'dark')) {
        await clickOn('button[aria-label="Toggle theme"]');
        await sleep(500);
      }
      for (const mode of ['grid', 'table']) {
        await clickOn(`[aria-label="${mode === 'grid' ? 'Grid view' : 'Table view'}"]`);
        await sleep(600);
        writeFileSync(
          join(shots, `folder-view-${mode}-${brightness}.png`),
          await app.driver.takeScreenshot(),
          'base64',
        );
      }
    }
    await clickOn('[aria-label="Grid view"]');
  });

  it('draws a focus ring in the ring colour on every control that Tab reaches, grid and table', async () => {
    // The browser's own focus outline is off, so a control without a ring of
    // its own would take the keyboard focus unseen. The list area is left
    // out: its focus shows through the selected clip.
    const focused = () =>
      app.script<{ label: string; ring: boolean; search: boolean } | null>(
        `const el = document.activeElement;
         if (!el || el === document.body) return null;
         const probe = document.createElement('div');
         probe.style.color = 'var(--ring)';
         document.body.appendChild(probe);
         const ring = getComputedStyle(probe).color;
         probe.remove();
         const style = getComputedStyle(el);
         const outlined = style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0 && style.outlineColor === ring;
         return {
           label: (el.getAttribute('aria-label') || el.textContent || el.className).trim().slice(0, 40),
           ring: el.matches('[data-list-area]') || style.boxShadow.includes(ring) || outlined,
           search: el.getAttribute('aria-label') === 'Search videos by name',
         };`,
      );
    for (const mode of ['Grid view', 'Table view']) {
      await clickOn(`[aria-label="${mode}"]`);
      await focusSearch();
      // A text that every clip's name holds, so that the search box's clear
      // button is there and the list stays whole.
      await app.xdotool('type', '.');
      await waitFor(
        () => app.script<boolean>('return !!document.querySelector(\'button[aria-label="Clear search"]\')'),
        'the clear button',
      );
      const unringed: string[] = [];
      let steps = 0;
      for (;;) {
        await app.xdotool('key', 'Tab');
        await sleep(100);
        const now = await focused();
        if (now?.search) break;
        if (now && !now.ring) unringed.push(now.label);
        if (++steps === 80) throw new Error('Tab never came back to the search box');
      }
      expect({ mode, unringed }).toEqual({ mode, unringed: [] });
    }
    await clickOn('[aria-label="Grid view"]');
  });

  it('grabs the thumbnails of clips that came while thumbnails were off once they are on again', async () => {
    const showThumbnails = async (on: boolean) => {
      const checked = () =>
        app.script<boolean>(
          `return [...document.querySelectorAll('[role=menuitemcheckbox]')]
             .find((e) => e.textContent.includes('Show thumbnails'))?.getAttribute('aria-checked') === 'true'`,
        );
      await clickOn('[data-menubar-trigger]', 'View');
      await clickOn('[role=menuitem]', 'Thumbnails');
      if ((await checked()) !== on) await clickOn('[role=menuitemcheckbox]', 'Show thumbnails');
      await waitFor(async () => (await checked()) === on, `thumbnails ${on ? 'on' : 'off'}`);
      await press('Escape', 'Escape', 'Escape');
    };
    const hasThumbnail = (name: string) =>
      app.script<boolean>(`return !!document.querySelector('[data-list-area] img[alt="${name}"]')`);
    const added: string[] = [];
    try {
      for (const [mode, name] of [
        ['Grid view', 'late one.mp4'],
        ['Table view', 'late two.mp4'],
      ] as const) {
        await clickOn(`[aria-label="${mode}"]`);
        await showThumbnails(false);
        copyFileSync(join(folder, 'clip 9.mp4'), join(folder, name));
        added.push(name);
        await waitFor(async () => (await shownNames()).includes(name), `${name} listed`, 15000);
        // In view, and long enough for the list to rest and the card to count as seen.
        await app.script(
          `document.querySelector(${JSON.stringify(clipSelector(name))}).scrollIntoView({ block: 'center' })`,
        );
        await sleep(1500);
        expect(await hasThumbnail(name)).toBe(false);
        await showThumbnails(true);
        await waitFor(() => hasThumbnail(name), `the thumbnail of ${name} in the ${mode}`, 20000);
      }
    } finally {
      for (const name of added) rmSync(join(folder, name), { force: true });
      await waitForCount('6 of 8');
    }
  });

  async function setPreviewMode(mode: string) {
    await clickOn('[data-menubar-trigger]', 'View');
    await clickOn('[role=menuitem]', 'Thumbnails');
    await clickOn('[role=menuitem]', 'Previews');
    await clickOn('[role=menuitemradio]', mode);
    await press('Escape', 'Escape', 'Escape');
  }

  it('previews a clip on hover: "play" plays it, "frame skip" steps through it, leaving releases it', async () => {
    const card = await centre(clipSelector('zebra-run.mp4'));
    await app.xdotool('mousemove', String(card.x), String(card.y - 20));
    const playing = await waitFor(
      () =>
        app.script<number | null>(
          `const v = document.querySelector('video[data-hover-preview]');
           return v && !v.paused && v.currentTime > 0.3 ? v.currentTime : null;`,
        ),
      'the preview playing',
    );
    expect(playing).toBeGreaterThan(0.3);
    await app.xdotool('mousemove', '5', '5');
    await waitFor(
      () => app.script<boolean>("return !document.querySelector('video[data-hover-preview]')"),
      'the preview gone',
    );

    await setPreviewMode('frame skip');
    await app.script(`
      window.__seeks = [];
      document.addEventListener('seeked', (e) => {
        if (e.target.matches('video[data-hover-preview]')) window.__seeks.push([performance.now(), e.target.currentTime / e.target.duration]);
      }, true);
    `);
    await app.xdotool('mousemove', String(card.x), String(card.y - 20));
    const seeks = await waitFor(
      async () => {
        const got = await app.script<[number, number][]>('return window.__seeks');
        return got.length >= 3 ? got : null;
      },
      'three frame steps',
      15000,
    );
    expect(seeks.slice(0, 3).map(([, share]) => Math.round(share * 100))).toEqual([50, 15, 35]);
    expect(seeks[1]![0] - seeks[0]![0]).toBeGreaterThanOrEqual(890);
    expect(
      await app.script<boolean>("return document.querySelector('video[data-hover-preview]').paused"),
    ).toBe(true);
    await app.xdotool('mousemove', '5', '5');
    await waitFor(
      () => app.script<boolean>("return !document.querySelector('video[data-hover-preview]')"),
      'the preview gone',
    );
    await setPreviewMode('play');
  });

  it('drags a card out to another program as a file', async () => {
    const target: ChildProcess = spawn('/usr/bin/python3', [join(here, 'drop-target.py')], {
      env: { ...process.env, DISPLAY: app.display, GDK_BACKEND: 'x11' },
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    let output = '';
    target.stdout?.on('data', (chunk: Buffer) => (output += chunk.toString()));
    try {
      await waitFor(async () => output.includes('ready'), 'the drop target');
      const id = (await app.xdotool('search', '--name', '^vm-drop-target$')).split('\n')[0]!;
      await app.xdotool('windowmove', id, '1380', '200');
      await app.xdotool('windowsize', id, '200', '200');
      await sleep(300);
      const from = await centre(clipSelector('beach night.mp4'));
      await app.xdotool('mousemove', String(from.x), String(from.y - 20));
      await app.xdotool('mousedown', '1');
      for (let i = 1; i <= 6; i++) {
        await app.xdotool('mousemove', String(from.x + i * 8), String(from.y - 20 + i * 4));
        await sleep(60);
      }
      for (let i = 1; i <= 10; i++) {
        await app.xdotool(
          'mousemove',
          String(Math.round(from.x + ((1480 - from.x) * i) / 10)),
          String(Math.round(from.y + ((300 - from.y) * i) / 10)),
        );
        await sleep(60);
      }
      await sleep(300);
      // The clip's thumbnail (320 × 180) rides under the pointer, centred on
      // it and shrunk to 160 × 90; around it the drop target shows through.
      const shot = join(shots, 'folder-view-drag-icon.png');
      await app.xScreenshot(shot);
      const background = pixel(shot, 1390, 210);
      const differs = (x: number, y: number) =>
        pixel(shot, x, y).some((c, i) => Math.abs(c - background[i]!) > 24);
      const under = [
        [0, 0],
        [-30, -15],
        [30, 15],
        [-30, 15],
        [30, -15],
      ].filter(([dx, dy]) => differs(1480 + dx!, 300 + dy!));
      expect(under.length).toBeGreaterThanOrEqual(3);
      const beyond = [
        [95, 0],
        [-95, 0],
        [0, 60],
        [0, -60],
      ].filter(([dx, dy]) => differs(1480 + dx!, 300 + dy!));
      expect(beyond).toEqual([]);
      await app.xdotool('mouseup', '1');
      await waitFor(async () => output.includes('drop '), 'the drop', 10000);
      const uri = `file://${join(folder, 'beach night.mp4').split('/').map(encodeURIComponent).join('/')}`;
      expect(output.split('\n').filter((l) => l.startsWith('drop '))).toEqual([`drop ${uri}`]);
    } finally {
      target.stdin?.end();
      target.kill();
    }
  });

  it('drags nothing from a clip without a thumbnail, and selects no text instead', async () => {
    await clickOn('[data-type-toggle="mp3"]');
    await waitForCount('7 of 8');
    try {
      await waitFor(
        () =>
          app.script<boolean>(
            `return !!document.querySelector('${clipSelector('song.mp3')}')?.textContent.includes("Couldn't generate thumbnail")`,
          ),
        'the song without a thumbnail',
      );
      const from = await centre(clipSelector('song.mp3'));
      await app.xdotool('mousemove', String(from.x), String(from.y - 20));
      await app.xdotool('mousedown', '1');
      for (let i = 1; i <= 10; i++) {
        await app.xdotool('mousemove', String(from.x + i * 30), String(from.y - 20 + i * 25));
        await sleep(40);
      }
      await app.xdotool('mouseup', '1');
      await sleep(300);
      expect(await app.script<string>('return String(getSelection())')).toBe('');
    } finally {
      await clickOn('[data-type-toggle="mp3"]');
      await waitForCount('6 of 8');
    }
  });

  it('keeps the index counts with the folder as files come and go', async () => {
    const index = () =>
      JSON.parse(readFileSync(join(folder, '.velmarinth.derur'), 'utf8')) as { totalVideos: number };
    await waitFor(async () => index().totalVideos === 8, 'the first count');
    copyFileSync(join(folder, 'clip 9.mp4'), join(folder, 'new clip.mp4'));
    await waitFor(async () => index().totalVideos === 9, 'the count after adding', 15000);
    await waitForCount('7 of 9');
    rmSync(join(folder, 'song.mp3'));
    rmSync(join(folder, 'clip 10.mp4'));
    await waitFor(async () => index().totalVideos === 7, 'the count after removing', 15000);
    await waitForCount('6 of 7');
  });
});
