// Many folders open at once in the real program: once the tabs overflow the
// strip, the tab of a folder just opened, and the home tab after it, show,
// and they keep showing when the window narrows; the mouse wheel scrolls the
// strip sideways.
import { linkSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, tempFolder, waitFor, type App } from './harness';
import { typeFolderPath } from './home-tab';
import { makeClips, SortingPage } from './sorting-support';

const FOLDERS = 12;

interface Strip {
  labels: string[];
  active: string | null;
  /** The labels of the tabs wholly inside the strip's visible part ("+" for the home tab). */
  shown: string[];
}

describe('many folders in tabs', () => {
  let app: App;
  let page: SortingPage;
  let root: string;

  const strip = () =>
    app.script<Strip>(
      `const list = document.querySelector('[role="tablist"]');
       const box = list.getBoundingClientRect();
       const tabs = [...list.querySelectorAll('[role="tab"]')];
       const label = (tab) => tab.getAttribute('aria-label') === 'Home' ? '+' : tab.textContent.trim();
       return {
         labels: tabs.map(label),
         active: tabs.filter((tab) => tab.getAttribute('data-state') === 'active').map(label)[0] ?? null,
         shown: tabs.filter((tab) => {
           const at = tab.getBoundingClientRect();
           return at.left >= box.left - 1 && at.right <= box.right + 1;
         }).map(label),
       };`,
    );

  beforeAll(async () => {
    root = tempFolder('tab-strip');
    const clip = join(root, 'clip.mp4');
    makeClips(root, ['clip.mp4'], 1);
    for (let i = 1; i <= FOLDERS; i++) {
      const folder = join(root, `a folder with a long name ${i}`);
      mkdirSync(folder);
      linkSync(clip, join(folder, 'clip.mp4'));
    }
    app = await startApp({ env: { LANG: 'en_US.UTF-8' } });
    page = new SortingPage(app);
  });

  afterAll(async () => {
    await app?.quit();
    rmSync(root, { recursive: true, force: true });
  });

  it('shows the tab of each folder opened, and "+" after the last one', async () => {
    for (let i = 1; i <= FOLDERS; i++) {
      const name = `a folder with a long name ${i}`;
      if (i > 1) {
        // Back to the home tab from the keyboard: End on the tabs, then Enter.
        await app.script('document.querySelector(\'[role="tab"][data-state="active"]\').focus()');
        await page.press('End', 'Return');
        await waitFor(async () => (await strip()).active === '+' || null, 'the home tab');
      }
      await typeFolderPath(app, join(root, name));
      await page.press('Return');
      const now = await waitFor(async () => {
        const shown = await strip();
        return shown.active === name ? shown : null;
      }, `the tab of ${name}`);
      expect(now.labels).toHaveLength(i + 1);
      expect(now.shown, `opening folder ${i}`).toContain(name);
      expect(now.shown, `opening folder ${i}`).toContain('+');
    }
    // The strip does overflow: the first tabs went out of view.
    expect((await strip()).shown).not.toContain('a folder with a long name 1');
  });

  it('keeps the selected tab and "+" in view when the window narrows', async () => {
    const last = `a folder with a long name ${FOLDERS}`;
    expect((await strip()).active).toBe(last);
    const id = (await app.xdotool('search', '--onlyvisible', '--name', '^velmarinth$')).split('\n')[0] ?? '';
    for (const width of [900, 600]) {
      await app.xdotool('windowsize', id, String(width), '700');
      await waitFor(
        async () => (await app.script<number>('return innerWidth')) === width,
        `a window ${width} px wide`,
      );
      const now = await waitFor(async () => {
        const shown = await strip();
        return shown.shown.includes(last) && shown.shown.includes('+') ? shown : null;
      }, `the selected tab and "+" at ${width} px`).catch(async () => strip());
      expect(now.shown, `${width} px`).toContain(last);
      expect(now.shown, `${width} px`).toContain('+');
    }
  });

  it('scrolls the strip sideways with the mouse wheel', async () => {
    const first = 'a folder with a long name 1';
    expect((await strip()).shown).not.toContain(first);
    const tab = await app.centre('[role="tab"][data-state="active"]');
    await app.xdotool('mousemove', String(tab.x), String(tab.y));
    // Wheel up, a turn at a time, until the first tab shows.
    const shown = await waitFor(async () => {
      await app.xdotool('click', '4');
      const now = await strip();
      return now.shown.includes(first) ? now : null;
    }, 'the first tab').catch(async () => strip());
    expect(shown.shown).toContain(first);
    // Wheel down brings the last tab and "+" back.
    const back = await waitFor(async () => {
      await app.xdotool('click', '5');
      const now = await strip();
      return now.shown.includes('+') ? now : null;
    }, '"+"').catch(async () => strip());
    expect(back.shown).toContain('+');
  });
});
