// The views of single clips: the picture area of a card or row, the grid card
// with its title, date and hover preview, and the table with its headers.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../shell/testing/dom-shims';
import type { LazyLoader } from '../media/lazy-loader';
import ThumbnailCard from '../media/ThumbnailCard.svelte';
import { installFakeBridge } from '../platform/fake';
import { appSettings } from '../shell/settings/settings.svelte';
import { defaultSettings } from '../shell/settings/schema';
import type { SortKey, TableSort } from './sort-videos';
import TableView from './TableView.svelte';
import type { VideoActions } from './video-actions';
import VideoCard from './VideoCard.svelte';
import { createVideoEntry, type VideoEntry } from './video-entry';

// jsdom has no canvas: any hash decodes to one stand-in image.
vi.mock('../media/blurhash', () => ({
  blurhashToDataUrl: (hash: string) => `data:image/png;base64,${hash}`,
}));

installFakeBridge();
// jsdom plays no media; the preview's release calls these.
HTMLMediaElement.prototype.pause = () => undefined;
HTMLMediaElement.prototype.load = () => undefined;

const lazy: LazyLoader<VideoEntry> = {
  action: () => ({ update: () => undefined, destroy: () => undefined }),
  setScrolling: () => undefined,
  flushPending: () => undefined,
  isVisible: () => false,
  dispose: () => undefined,
};

const clip = (name: string, fields: Partial<VideoEntry> = {}): VideoEntry => ({
  ...createVideoEntry(name, `/f/${name}`),
  ...fields,
});

function actions(): VideoActions {
  return {
    onPlay: vi.fn(),
    onOpenWith: vi.fn(),
    onReveal: vi.fn(),
    onContextSelect: vi.fn(),
    onDragStart: vi.fn(),
    onThumbnailError: vi.fn(),
  };
}

beforeEach(() => {
  Object.assign(appSettings, {
    thumbnailDisplay: true,
    thumbnailBlurhash: true,
    thumbnailPreviewMode: 'play',
    prettyTitles: { ...defaultSettings.prettyTitles },
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('ThumbnailCard', () => {
  // What the card shows: first case that applies.
  const cases: {
    name: string;
    fields: Partial<VideoEntry>;
    failed?: boolean;
    display?: boolean;
    blurhash?: boolean;
    shows: 'thumbnail' | 'failure' | 'blurhash' | 'empty box' | 'play panel';
  }[] = [
    { name: 'a thumbnail', fields: { thumb: 'asset://t.jpg', blurhash: 'H' }, shows: 'thumbnail' },
    {
      name: 'a thumbnail beats a failure',
      fields: { thumb: 'asset://t.jpg' },
      failed: true,
      shows: 'thumbnail',
    },
    { name: 'a failed grab', fields: { blurhash: 'H' }, failed: true, shows: 'failure' },
    { name: 'a blurhash while the thumbnail comes', fields: { blurhash: 'H' }, shows: 'blurhash' },
    { name: 'blurhash placeholders off', fields: { blurhash: 'H' }, blurhash: false, shows: 'empty box' },
    { name: 'nothing yet', fields: {}, shows: 'empty box' },
    {
      name: 'thumbnails off, with a thumbnail',
      fields: { thumb: 'asset://t.jpg' },
      display: false,
      shows: 'play panel',
    },
    { name: 'thumbnails off, failed', fields: {}, failed: true, display: false, shows: 'play panel' },
    { name: 'thumbnails off, with a blurhash', fields: { blurhash: 'H' }, display: false, shows: 'blurhash' },
  ];

  function shown(card: HTMLElement): string {
    const img = card.querySelector('img');
    if (img?.getAttribute('alt') === 'pic.mp4') return 'thumbnail';
    if (img?.getAttribute('src')?.startsWith('data:')) return 'blurhash';
    if (card.textContent?.includes("Couldn't generate thumbnail")) return 'failure';
    if (card.querySelector('svg')) return 'play panel';
    if (card.querySelector('.bg-muted-foreground\\/10')) return 'empty box';
    return 'nothing';
  }

  it.each(cases)(
    'shows $shows for $name',
    ({ fields, failed = false, display = true, blurhash = true, shows }) => {
      appSettings.thumbnailDisplay = display;
      appSettings.thumbnailBlurhash = blurhash;
      const { container } = render(ThumbnailCard, { item: clip('pic.mp4', fields), lazy, failed });
      expect(shown(container.querySelector('[data-thumbnail-card]') as HTMLElement)).toBe(shows);
    },
  );

  it.each([
    { duration: null, badge: null },
    { duration: 0, badge: null },
    { duration: 59.5, badge: '1:00' },
    { duration: 3725, badge: '1:02:05' },
  ])('shows the duration $duration as $badge', ({ duration, badge }) => {
    const { container } = render(ThumbnailCard, { item: clip('a.mp4', { duration }), lazy });
    expect(container.querySelector('[data-duration-badge]')?.textContent?.trim() ?? null).toBe(badge);
  });

  it('hides the badge when asked to (the table) and registers with the lazy loader until it goes', async () => {
    const destroy = vi.fn();
    const update = vi.fn();
    const watching = { ...lazy, action: vi.fn(() => ({ update, destroy })) };
    const entry = clip('a.mp4', { duration: 12 });
    const { container, rerender, unmount } = render(ThumbnailCard, {
      item: entry,
      lazy: watching,
      showMeta: false,
    });
    const box = container.querySelector('[data-thumbnail-card]');
    expect(container.querySelector('[data-duration-badge]')).toBeNull();
    expect(watching.action).toHaveBeenCalledWith(box, entry);
    // An updated entry of the same clip goes to the same watch.
    const updated = { ...entry, thumb: 'asset://a.jpg' };
    await rerender({ item: updated });
    expect(watching.action).toHaveBeenCalledOnce();
    expect(update).toHaveBeenLastCalledWith(updated);
    // Another clip (the list handing the card on) goes to the same watch too.
    const other = clip('b.mp4');
    await rerender({ item: other });
    expect(watching.action).toHaveBeenCalledOnce();
    expect(update).toHaveBeenLastCalledWith(other);
    expect(destroy).not.toHaveBeenCalled();
    unmount();
    expect(destroy).toHaveBeenCalledOnce();
  });
});

describe('VideoCard', () => {
  function card(item: VideoEntry, handlers = actions()) {
    render(VideoCard, { item, index: 3, selected: false, failed: false, lazy, actions: handlers });
    return screen.getByRole('option');
  }

  it('titles the card by the pretty-title setting, with the full name as tooltip, and dates it', () => {
    appSettings.prettyTitles = { ...appSettings.prettyTitles, removeDate: true, removeUnderscores: true };
    const created = new Date(2026, 11, 12, 23, 59).getTime();
    const el = card(clip('holiday_2023-05-17_14-30-00_at_sea.mp4', { created }));
    expect(el.id).toBe('video-3');
    expect(el.dataset.videoIndex).toBe('3');
    const title = el.querySelector('[title]') as HTMLElement;
    expect(title.getAttribute('title')).toBe('holiday_2023-05-17_14-30-00_at_sea.mp4');
    expect(title.textContent).toBe('holiday at sea');
    expect(el.textContent).toContain('Dec 12, 2026');
  });

  it('shows a clip without a created date without a date line', () => {
    const el = card(clip('plain.mp4'));
    expect(el.textContent?.trim()).toBe('plain');
  });

  it('shows names from files as text, never as markup', () => {
    const name = '<img src=x onerror=alert(1)><b>bold</b>.mp4';
    appSettings.prettyTitles = { ...appSettings.prettyTitles, removeExtension: false };
    const el = card(clip(name));
    expect(el.querySelector('b')).toBeNull();
    expect(el.querySelector('img')).toBeNull();
    expect(el.querySelector('[title]')?.textContent).toBe(name);
  });

  it('plays on a double click and hands a drag to the folder view', async () => {
    const handlers = actions();
    const entry = clip('a.mp4');
    const el = card(entry, handlers);
    expect(el.getAttribute('draggable')).toBe('true');
    await fireEvent.dblClick(el);
    expect(handlers.onPlay).toHaveBeenCalledWith(entry);
    await fireEvent.dragStart(el);
    expect(handlers.onDragStart).toHaveBeenCalledWith(expect.any(Event), entry);
  });

  const preview = () => document.querySelector('video[data-hover-preview]');

  it.each([
    { mode: 'play', rest: 500, previews: true },
    { mode: 'frame skip', rest: 500, previews: true },
    { mode: 'play', rest: 400, previews: false },
    { mode: 'disabled', rest: 2000, previews: false },
  ])('in mode $mode, a pointer resting $rest ms previews: $previews', async ({ mode, rest, previews }) => {
    vi.useFakeTimers();
    appSettings.thumbnailPreviewMode = mode;
    const el = card(clip('a.mp4'));
    await fireEvent.pointerEnter(el);
    await vi.advanceTimersByTimeAsync(rest - 1);
    expect(preview()).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(preview() !== null).toBe(previews);
    // Leaving ends the preview and cancels a pending one.
    await fireEvent.pointerLeave(el);
    await vi.advanceTimersByTimeAsync(1000);
    expect(preview()).toBeNull();
  });

  it('keeps one preview: a card the list scrolled from under the pointer stops when it moves on', async () => {
    // After a scroll, the web view tells only the card now under the pointer
    // (enter); the card it left hears nothing.
    vi.useFakeTimers();
    for (const name of ['a.mp4', 'b.mp4']) {
      render(VideoCard, {
        item: clip(name),
        index: 0,
        selected: false,
        failed: false,
        lazy,
        actions: actions(),
      });
    }
    const [a, b] = screen.getAllByRole('option') as [HTMLElement, HTMLElement];
    const previews = () =>
      [...document.querySelectorAll('video[data-hover-preview]')].map((v) => v.getAttribute('src') ?? '');
    await fireEvent.pointerEnter(a);
    await vi.advanceTimersByTimeAsync(500);
    expect(previews()).toEqual([expect.stringContaining('a.mp4')]);
    await fireEvent.pointerEnter(b);
    await vi.advanceTimersByTimeAsync(500);
    expect(previews()).toEqual([expect.stringContaining('b.mp4')]);
    // A move over anything outside the previewing card, or out of the window, ends it.
    await fireEvent.pointerMove(document.body);
    expect(previews()).toEqual([]);
    await fireEvent.pointerEnter(a);
    await vi.advanceTimersByTimeAsync(500);
    await fireEvent.pointerMove(a.firstElementChild as Element);
    expect(previews()).toEqual([expect.stringContaining('a.mp4')]);
    await fireEvent.mouseOut(a, { relatedTarget: null });
    expect(previews()).toEqual([]);
  });

  it('handed the next clip as the grid scrolls, starts over for it: preview, picture and errors', async () => {
    vi.useFakeTimers();
    const handlers = actions();
    const first = clip('a.mp4', { thumb: 'asset://a.jpg' });
    const next = clip('b.mp4', { thumb: 'asset://b.jpg' });
    const view = render(VideoCard, {
      item: first,
      index: 3,
      selected: false,
      failed: false,
      lazy,
      actions: handlers,
    });
    const el = screen.getByRole('option');
    const picture = () => el.querySelector('img') as HTMLImageElement;
    const firstPicture = picture();
    await fireEvent.pointerEnter(el);
    await vi.advanceTimersByTimeAsync(500);
    expect(preview()?.getAttribute('src')).toContain('a.mp4');

    await view.rerender({ item: next, index: 4 });
    // The same card, a new picture element, and no preview of the old clip.
    expect(screen.getByRole('option')).toBe(el);
    expect(picture()).not.toBe(firstPicture);
    expect(picture().getAttribute('src')).toBe('asset://b.jpg');
    expect(preview()).toBeNull();
    // The pointer still rests on the card: the next clip previews after its own delay.
    await vi.advanceTimersByTimeAsync(499);
    expect(preview()).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(preview()?.getAttribute('src')).toContain('b.mp4');

    // An updated entry of the same clip leaves the preview running.
    await view.rerender({ item: { ...next, duration: 12 } });
    expect(preview()?.getAttribute('src')).toContain('b.mp4');

    // A late error of the old picture is not blamed on the new clip.
    await fireEvent.error(firstPicture);
    expect(handlers.onThumbnailError).not.toHaveBeenCalled();
    await fireEvent.error(picture());
    expect(handlers.onThumbnailError).toHaveBeenCalledWith(expect.objectContaining({ path: '/f/b.mp4' }));
  });
});

describe('TableView', () => {
  function table(
    videos: VideoEntry[],
    sort: TableSort | null = null,
    onSort = vi.fn<(key: SortKey) => void>(),
  ) {
    const scrollEl = document.createElement('div');
    for (const key of ['clientHeight', 'offsetHeight']) Object.defineProperty(scrollEl, key, { value: 800 });
    for (const key of ['clientWidth', 'offsetWidth']) Object.defineProperty(scrollEl, key, { value: 1000 });
    document.body.append(scrollEl);
    render(TableView, {
      target: scrollEl,
      props: {
        videos,
        scrollEl,
        lazy,
        failed: new Set<string>(),
        selectedPath: '/f/b.mp4',
        sort,
        actions: actions(),
        onSort,
      },
    });
    return { scrollEl, onSort };
  }

  const headers = () => screen.getAllByRole('columnheader').map((h) => h.textContent?.trim());

  it('shows name, duration and size, with "—" for what is not known yet', () => {
    table([clip('a.mp4', { duration: 61, size: 2048 }), clip('b.mp4')]);
    expect(headers()).toEqual(['Preview', 'Name', 'Duration', 'Size']);
    const rows = screen.getAllByRole('option');
    const cells = (row: HTMLElement) =>
      [...row.querySelectorAll('td')].slice(1).map((td) => td.textContent?.trim());
    expect(cells(rows[0]!)).toEqual(['a.mp4', '1:01', '2.0 KB']);
    expect(cells(rows[1]!)).toEqual(['b.mp4', '—', '—']);
    expect(rows.map((r) => [r.id, r.dataset.videoIndex, r.dataset.state ?? ''])).toEqual([
      ['video-0', '0', ''],
      ['video-1', '1', 'selected'],
    ]);
  });

  it('shows one "No videos" row without clips', () => {
    table([]);
    const rows = within(screen.getAllByRole('rowgroup')[1]!).getAllByRole('row');
    expect(rows.map((r) => r.textContent?.trim())).toEqual(['No videos']);
  });

  it.each([
    { sort: null, names: ['Name', 'Duration', 'Size'], told: [null, null, null, null] },
    {
      sort: { key: 'name', desc: false },
      names: ['Name↑', 'Duration', 'Size'],
      told: [null, 'ascending', null, null],
    },
    {
      sort: { key: 'duration', desc: true },
      names: ['Name', 'Duration↓', 'Size'],
      told: [null, null, 'descending', null],
    },
  ] as const)(
    'marks the sort $sort on its header, to the eye and to assistive technology',
    ({ sort, names, told }) => {
      table([clip('a.mp4')], sort);
      expect(screen.getAllByRole('button').map((b) => b.textContent?.trim())).toEqual(names);
      expect(screen.getAllByRole('columnheader').map((h) => h.getAttribute('aria-sort'))).toEqual(told);
      // The arrow is for the eye: the buttons are named by their column alone.
      for (const label of ['Name', 'Duration', 'Size'])
        expect(screen.getByRole('button', { name: label })).toBeTruthy();
    },
  );

  it('asks the folder view to sort by the clicked header', async () => {
    const { onSort } = table([clip('a.mp4')]);
    for (const label of ['Size', 'Name', 'Duration'])
      await fireEvent.click(screen.getByRole('button', { name: label }));
    expect(onSort.mock.calls).toEqual([['size'], ['name'], ['duration']]);
  });
});
