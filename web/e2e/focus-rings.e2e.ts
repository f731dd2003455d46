// The focus ring in the real program: where a key hands the focus back to a
// control, the control shows the ring; where the pointer does, it does not.
import { mkdirSync, rmSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sleep, startApp, tempFolder, waitFor, type App } from './harness';
import { makeClips, SortingPage, shots } from './sorting-support';

describe('the focus ring after a popover closes', () => {
  let app: App;
  let page: SortingPage;
  let folder: string;

  const addNew = 'button';
  const popoverOpen = () => app.script<boolean>('return !!document.querySelector("[data-popover-content]")');
  /** The focused control's text, and whether the web view draws its focus ring. */
  const focused = () =>
    app.script<{ text: string; ring: boolean }>(
      `const a = document.activeElement;
       return { text: a?.textContent.trim() ?? '', ring: !!a?.matches(':focus-visible') };`,
    );

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    folder = tempFolder('focus-rings');
    makeClips(folder, ['kite.mp4', 'lake.mp4']);
    app = await startApp({ env: { LANG: 'en_US.UTF-8' } });
    page = new SortingPage(app);
    await page.openFolder(folder, 2);
  });

  afterAll(async () => {
    await app?.quit();
    rmSync(folder, { recursive: true, force: true });
  });

  it.each([
    { closedWith: 'Escape', ring: true },
    { closedWith: 'a click on "Add new"', ring: false },
  ])(
    '"Add new" opened with a click and closed with $closedWith shows the ring: $ring',
    async ({ closedWith, ring }) => {
      await page.clickOn('[data-video-index]:has([title="kite.mp4"])');
      await page.clickOn(addNew, 'Add new');
      await waitFor(popoverOpen, 'the popover');
      // The popover's name field takes the focus once it has opened.
      await waitFor(
        () => app.script<boolean>('return !!document.activeElement?.closest("[data-popover-content]")'),
        'the focus in the popover',
      );
      if (closedWith === 'Escape') await page.press('Escape');
      else await page.clickOn(addNew, 'Add new');
      await waitFor(async () => !(await popoverOpen()) || null, 'the popover to close');
      await sleep(300);
      await app.xScreenshot(`${shots}/focus-rings-${ring ? 'key' : 'pointer'}.png`);
      expect(await focused()).toEqual({ text: 'Add new', ring });
    },
  );

  it('shows no ring on a card or the list after a click', async () => {
    await page.clickOn('[data-video-index]:has([title="lake.mp4"])');
    await sleep(200);
    expect(
      await app.script<boolean>('return document.activeElement.matches("[data-list-area]:focus-visible")'),
    ).toBe(false);
  });
});
