// Scrolling a large folder in the real program: the grid and the table hand
// their cards and rows on to the clips coming into view instead of building
// new ones, so after fast scrolls every card and row must still show its own
// clip's title and thumbnail.
import { linkSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { hashString } from '../media/thumbnails';
import { startApp, tempFolder, waitFor, type App } from './harness';
import { makeClips, SortingPage } from './sorting-support';

const CLIPS = 480;

interface Card {
  index: number;
  id: string;
  title: string;
  /** The thumbnail's address, when the card shows one. */
  thumb: string | null;
  /** The card shows that its thumbnail could not be made (a grab timed out on a busy machine). */
  failed: boolean;
  inView: boolean;
}

describe('scrolling a large folder', () => {
  let app: App;
  let folder: string;

  const cards = () =>
    app.script<Card[]>(
      `const list = document.querySelector('[data-list-area]');
       // The part of the list that shows rows: without its border and scroll bars.
       const outer = list.getBoundingClientRect();
       const area = { top: outer.top + list.clientTop, bottom: outer.top + list.clientTop + list.clientHeight };
       return [...document.querySelectorAll('[data-list-area] [data-video-index]')].map((card) => {
         // The loader watches the picture, not the row: a table row whose
         // edge shows in the list while its picture is still outside it has
         // not come into view.
         const box = card.querySelector('[data-thumbnail-card]').getBoundingClientRect();
         return {
           index: Number(card.dataset.videoIndex),
           id: card.id,
           title: card.querySelector('[title]').getAttribute('title'),
           thumb: card.querySelector('[data-thumbnail-card] img[alt]:not([alt=""])')?.getAttribute('src') ?? null,
           failed: card.querySelector('[data-thumbnail-card]').textContent.includes("Couldn't generate thumbnail"),
           // In view as the lazy loader counts it: more than a sliver of the picture inside the list.
           inView: Math.min(box.bottom, area.bottom) - Math.max(box.top, area.top) > box.height * 0.05,
         };
       });`,
    );

  /** A flick: the list moves to `fraction` of its height in big steps, one per frame. */
  async function flick(fraction: number) {
    await app.script(
      `const list = document.querySelector('[data-list-area]');
       const target = (list.scrollHeight - list.clientHeight) * arguments[0];
       const step = (target - list.scrollTop) / 8;
       window.__flick = false;
       let frames = 0;
       const tick = () => {
         list.scrollTop = ++frames >= 8 ? target : list.scrollTop + step;
         if (frames >= 8) window.__flick = true;
         else requestAnimationFrame(tick);
       };
       requestAnimationFrame(tick);`,
      fraction,
    );
    await waitFor(() => app.script<boolean>('return window.__flick'), 'the flick');
  }

  /** The cards once those in view have their thumbnails (or show their failure). */
  async function settledCards(): Promise<Card[]> {
    let waiting: Card[] = [];
    return waitFor(
      async () => {
        const now = await cards();
        const inView = now.filter((card) => card.inView);
        waiting = inView.filter((card) => card.thumb === null && !card.failed);
        return inView.length > 0 && waiting.length === 0 ? now : null;
      },
      'the thumbnails of the cards in view',
      90_000,
    ).catch((error: unknown) => {
      const rows = waiting.map((card) => `${card.index} ${card.title}`).join(', ');
      throw new Error(`${(error as Error).message}; still without one: ${rows}`);
    });
  }

  function expectOwnClips(shown: Card[]) {
    const indices = shown.map((card) => card.index).sort((a, b) => a - b);
    expect(indices).toEqual(indices.map((_, i) => indices[0]! + i));
    expect(new Set(shown.map((card) => card.title)).size).toBe(shown.length);
    for (const card of shown) {
      expect(card.id).toBe(`video-${card.index}`);
      if (card.thumb !== null) expect(card.thumb).toContain(`${hashString(join(folder, card.title))}.jpg`);
    }
  }

  beforeAll(async () => {
    folder = tempFolder('grid-scroll');
    const sources = tempFolder('grid-scroll-sources');
    makeClips(sources, ['a.mp4', 'b.mp4', 'c.mp4'], 2);
    for (let i = 0; i < CLIPS; i++) {
      linkSync(join(sources, 'abc'[i % 3] + '.mp4'), join(folder, `clip ${String(i).padStart(3, '0')}.mp4`));
    }
    app = await startApp({ env: { LANG: 'en_US.UTF-8' } });
    await new SortingPage(app).openFolder(folder, CLIPS);
  });

  afterAll(async () => {
    await app?.quit();
    rmSync(folder, { recursive: true, force: true });
  });

  /** Fast scrolls there and back: every card in view its own clip's, the top as it was when new. */
  async function scrollAround() {
    const first = await settledCards();
    expectOwnClips(first);
    const titleAt = new Map(first.map((card) => [card.index, card.title]));

    for (const fraction of [0.8, 0.3, 1, 0.55]) {
      await flick(fraction);
      expectOwnClips(await settledCards());
    }

    await flick(0);
    const back = await settledCards();
    expectOwnClips(back);
    for (const card of back) if (titleAt.has(card.index)) expect(card.title).toBe(titleAt.get(card.index));
  }

  it("shows each clip's own title and thumbnail on every card after fast scrolls", async () => {
    await scrollAround();
  });

  it("shows each clip's own name and thumbnail on every table row after fast scrolls", async () => {
    await app.clickOn('[aria-label="Table view"]');
    await waitFor(
      () => app.script<boolean>('return document.querySelector("tbody tr[data-video-index]") !== null'),
      'the table',
    );
    await scrollAround();
  });
});
