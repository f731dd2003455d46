// The sidebar and its footer in a window half a screen wide (683 px, as a
// window snapped to one side of a 1366 px screen): every button of the
// sidebar pane stays inside the pane, and a label too long for its button is
// cut at its end, never pushed out of the button on both sides; in a short
// window the overview's open sections keep apart and the overview scrolls; in
// a main pane narrower than the table's fixed columns the names stay in view.
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sleep, startApp, tempFolder, waitFor, type App } from './harness';
import { makeClips, SortingPage, writeIndex } from './sorting-support';

const NAMES = ['dune.mp4', 'fern.mp4'];

interface ButtonFit {
  label: string;
  insidePane: boolean;
  labelStartsInside: boolean;
}

describe('the sidebar in a narrow window', () => {
  let app: App;
  let page: SortingPage;
  let folder: string;

  /** Each shown button of the sidebar pane: inside the pane, and its label starting inside it. */
  const buttonFits = () =>
    app.script<ButtonFit[]>(
      `const pane = document.querySelector('[data-sorting-footer]').closest('[data-pane]');
       const box = pane.getBoundingClientRect();
       return [...pane.querySelectorAll('button')]
         .filter((b) => b.getClientRects().length > 0)
         .map((b) => {
           const r = b.getBoundingClientRect();
           const range = document.createRange();
           range.selectNodeContents(b);
           const text = range.getBoundingClientRect();
           return {
             label: b.textContent.trim(),
             insidePane: r.left >= box.left - 0.5 && r.right <= box.right + 0.5,
             labelStartsInside: text.width === 0 || text.left >= r.left - 0.5,
           };
         });`,
    );

  async function expectButtonsFit(labels: string[]): Promise<void> {
    const fits = await waitFor(
      async () => {
        const now = await buttonFits();
        return labels.every((label) => now.some((fit) => fit.label === label)) ? now : null;
      },
      `the buttons ${labels.join(', ')}`,
    );
    expect(fits.filter((fit) => !fit.insidePane || !fit.labelStartsInside)).toEqual([]);
  }

  beforeAll(async () => {
    folder = tempFolder('narrow-window');
    makeClips(folder, NAMES);
    mkdirSync(join(folder, 'Keep'));
    writeIndex(folder, ['/Keep']);
    app = await startApp({ env: { LANG: 'en_US.UTF-8' } });
    page = new SortingPage(app);
    await page.openFolder(folder, NAMES.length);
    const id = (await app.xdotool('search', '--onlyvisible', '--name', '^velmarinth$')).split('\n')[0] ?? '';
    await app.xdotool('windowsize', id, '683', '740');
    await waitFor(async () => (await app.script<number>('return innerWidth')) === 683, 'the narrow window');
  });

  afterAll(async () => {
    await app?.quit();
    rmSync(folder, { recursive: true, force: true });
  });

  it('keeps the selected clip\'s "Open video" and "Close" inside the pane', async () => {
    await page.clickOn('[data-video-index]:has([title="dune.mp4"])');
    await expectButtonsFit(['Open video', 'Close', 'Start sorting session']);
  });

  it("shows the selected clip's name as the details' heading, its full line high, though the details scroll", async () => {
    await page.clickOn('[data-video-index]:has([title="fern.mp4"])');
    const heading = await waitFor(
      () =>
        app.script<{ text: string; height: number; lineHeight: number } | null>(
          `const h = document.querySelector('[data-clip-details] h2');
           return h && h.textContent.trim() === 'fern.mp4' ? { text: h.textContent.trim(), height: h.getBoundingClientRect().height,
                        lineHeight: parseFloat(getComputedStyle(h).lineHeight) } : null;`,
        ),
      "the clicked clip's details",
    );
    const details = await app.script<{ scrollHeight: number; clientHeight: number }>(
      "const d = document.querySelector('[data-clip-details]'); return { scrollHeight: d.scrollHeight, clientHeight: d.clientHeight };",
    );
    // The case that matters: more details than the pane shows at once.
    expect(details.scrollHeight).toBeGreaterThan(details.clientHeight);
    expect(heading.text).toBe('fern.mp4');
    expect(heading.height).toBeGreaterThanOrEqual(heading.lineHeight - 0.5);
  });

  it('keeps the footer\'s actions and "End sorting session" inside their buttons', async () => {
    await page.clickOn('button', 'Start sorting session');
    await waitFor(() => page.playerOpen(), 'the player to open');
    await expectButtonsFit(['Close video', 'Reject video', 'Sort video', 'Rename', 'End sorting session']);
    await page.clickOn('button', 'End sorting session');
    await waitFor(async () => !(await page.playerOpen()), 'the player to close');
  });

  it('keeps a selected folder\'s "Open folder" and "Close" inside the pane', async () => {
    const chip = `[data-folder-path="${join(folder, 'Keep')}"]`;
    await waitFor(async () => {
      await page.clickOn(chip);
      await sleep(200);
      return app.script<boolean>(
        'return document.querySelector(arguments[0])?.getAttribute("aria-pressed") === "true"',
        chip,
      );
    }, 'the chip to be selected');
    await expectButtonsFit(['Open folder', 'Close']);
  });

  it("keeps the overview's open sections apart in a short window, scrolling the overview instead", async () => {
    if (await app.script<boolean>('return !!document.querySelector(\'[data-sidebar="folder"]\')'))
      await page.clickOn('button', 'Close');
    const id = (await app.xdotool('search', '--onlyvisible', '--name', '^velmarinth$')).split('\n')[0] ?? '';
    await app.xdotool('windowsize', id, '683', '480');
    await waitFor(async () => (await app.script<number>('return innerHeight')) === 480, 'the short window');
    for (const title of ['Activity log', 'Index data']) {
      await page.clickOn(`[data-overview-section="${title}"]`);
      await waitFor(
        () =>
          app.script<boolean>(
            'return document.querySelector(`[data-overview-section="${arguments[0]}"]`).getAttribute("aria-expanded") === "true"',
            title,
          ),
        `${title} open`,
      );
    }
    await sleep(300);
    // Each section's box holds all it shows, and the next section starts below it.
    const sections = await app.script<
      { title: string; top: number; bottom: number; contentBottom: number }[]
    >(
      `return [...document.querySelectorAll('[data-overview-section]')].map((trigger) => {
         const root = trigger.parentElement;
         const box = root.getBoundingClientRect();
         const shown = [...root.querySelectorAll('*')].filter((e) => e.getClientRects().length > 0);
         return {
           title: trigger.textContent.trim(),
           top: box.top,
           bottom: box.bottom,
           contentBottom: Math.max(...shown.map((e) => e.getBoundingClientRect().bottom)),
         };
       });`,
    );
    for (const [i, section] of sections.entries()) {
      expect(section.contentBottom, section.title).toBeLessThanOrEqual(section.bottom + 0.5);
      const next = sections[i + 1];
      if (next) expect(section.bottom, section.title).toBeLessThanOrEqual(next.top + 0.5);
    }
    // The activity list keeps room for its rows, and "Open logs" stays inside the pane.
    const listHeight = await app.script<number>(
      "return document.querySelector('[data-activity-list]').getBoundingClientRect().height",
    );
    expect(listHeight).toBeGreaterThanOrEqual(60);
    await expectButtonsFit(['Filter items', 'Open logs']);
  });

  it("keeps the table's names in view in a main pane narrower than its fixed columns", async () => {
    const id = (await app.xdotool('search', '--onlyvisible', '--name', '^velmarinth$')).split('\n')[0] ?? '';
    await app.xdotool('windowsize', id, '480', '480');
    await waitFor(async () => (await app.script<number>('return innerWidth')) === 480, 'the narrower window');
    await page.clickOn('[aria-label="Table view"]');
    const table = await waitFor(
      () =>
        app.script<{ headers: { label: string; left: number; right: number }[]; name: number } | null>(
          `const table = document.querySelector('[data-list-area] table');
           const cell = table?.querySelector('[data-video-index] td:nth-child(2) div');
           if (!cell) return null;
           const headers = [...table.querySelectorAll('th')].map((th) => {
             const range = document.createRange();
             range.selectNodeContents(th);
             const r = range.getBoundingClientRect();
             return { label: th.textContent.trim(), left: r.left, right: r.right };
           });
           return { headers, name: cell.getBoundingClientRect().width };`,
        ),
      'the table',
    );
    // The name column keeps room for its text, and no header's label runs into the next one.
    expect(table.name).toBeGreaterThanOrEqual(64);
    for (const [i, header] of table.headers.entries()) {
      const next = table.headers[i + 1];
      if (next) expect(header.right, `${header.label} before ${next.label}`).toBeLessThanOrEqual(next.left);
    }
    // What does not fit is reached by scrolling the table's frame sideways, inside the pane.
    const frame = await app.script<{ inside: boolean; scrolls: boolean }>(
      `const frame = document.querySelector('[data-list-area] table').parentElement;
       const pane = document.querySelector('[data-list-area]').getBoundingClientRect();
       const box = frame.getBoundingClientRect();
       frame.scrollLeft = frame.scrollWidth;
       return { inside: box.right <= pane.right + 0.5, scrolls: frame.scrollLeft > 0 };`,
    );
    expect(frame).toEqual({ inside: true, scrolls: true });
  });
});
