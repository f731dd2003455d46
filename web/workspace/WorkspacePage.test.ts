// The workspace page in a document with the fake bridge: a folder opened from
// the home tab, its tab's folder view, and what the view's updates set off.
import { fireEvent, screen, waitFor, within } from '@testing-library/svelte';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import '../shell/testing/dom-shims';
import { MemoryFs } from '../folder-data/memory-fs.test-support';
import { installFakeBridge } from '../platform/fake';
import { loadSettings } from '../shell/settings/settings.svelte';
import { renderWithTooltips } from '../shell/testing/with-tooltips';
import WorkspacePage from './WorkspacePage.svelte';

vi.mock('../player/ClipPlayer.svelte', async () => ({
  default: (await import('./StubPlayer.test-fixture.svelte')).default,
}));
// No still is ever grabbed here: the media engine isn't there.
vi.mock('../media/thumbnails', async (original) => ({
  ...(await original<typeof import('../media/thumbnails')>()),
  findThumbnail: async () => null,
  grabThumbnail: () => new Promise(() => undefined),
}));

const fake = installFakeBridge();
const disk = new MemoryFs(fake)
  .setFile('/f/a.mp4', 'a')
  .setFile('/f/b.mp4', 'bb')
  .setFile('/g/a.mp4', 'a')
  .setFile('/g/b.mp4', 'bb');
const store: Record<string, unknown> = {};
fake
  .handle('plugin:store|load', () => 1)
  .handle('plugin:store|get', ({ key }) => ({ exists: key in store, value: store[key] ?? null }))
  .handle('plugin:store|set', ({ key, value }) => void (store[key] = value))
  .handle('plugin:store|save', () => null)
  .handle('plugin:path|resolve_directory', () => '/cache')
  .handle('plugin:path|join', ({ paths }) => paths.join('/'))
  .handle('plugin:fs|watch', () => 1)
  .handle('stat_dir', ({ path }) =>
    ['a.mp4', 'b.mp4'].map((name) => ({
      name,
      size: disk.files.get(`${path}/${name}`)!.length,
      modified: 1_700_000_000_000,
      created: null,
      readonly: false,
    })),
  )
  .handle('probe_media', () => ({ duration: 4, width: 640, height: 360, bitrate: null }));

let mediaSource: PropertyDescriptor | undefined;
beforeAll(async () => {
  // Every clip type counts, as the web view's media engine would say for these.
  mediaSource = Object.getOwnPropertyDescriptor(globalThis, 'MediaSource');
  Object.defineProperty(globalThis, 'MediaSource', {
    configurable: true,
    value: { isTypeSupported: () => true },
  });
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get: () => 600 });
  Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => 800 });
  await loadSettings();
});
afterAll(() => {
  if (mediaSource) Object.defineProperty(globalThis, 'MediaSource', mediaSource);
  else delete (globalThis as { MediaSource?: unknown }).MediaSource;
});

describe('the workspace page', () => {
  it('reads the activity log once for an opened folder, not again as its clips get their details', async () => {
    const logReads = () =>
      fake.callsTo('plugin:fs|exists').filter((call) => call.args.path === '/f/.velmarinth.log').length;
    renderWithTooltips(WorkspacePage, {});
    await fireEvent.input(await screen.findByPlaceholderText('Paste a folder path'), {
      target: { value: '/f' },
    });
    await fireEvent.click(screen.getByRole('button', { name: 'Open' }));
    expect(await screen.findAllByRole('option')).toHaveLength(2);
    // The statistics reach the tab's clips through the view's bindings.
    await waitFor(() => expect(fake.callsTo('stat_dir')).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(logReads()).toBe(1);
  });
});

describe('closing a folder tab from its menu', () => {
  it('leaves the keyboard with the list of the folder still shown when another tab is closed', async () => {
    const { container, unmount } = renderWithTooltips(WorkspacePage, {});
    const page = within(container);
    const openFromHome = async (path: string) => {
      await fireEvent.click(page.getByRole('tab', { name: 'Home' }));
      await fireEvent.input(await page.findByPlaceholderText('Paste a folder path'), {
        target: { value: path },
      });
      await fireEvent.click(page.getByRole('button', { name: 'Open' }));
      await waitFor(() =>
        expect(page.getByRole('tab', { selected: true }).textContent?.trim()).toBe(path.slice(1)),
      );
      await page.findAllByRole('option');
    };
    await openFromHome('/f');
    await openFromHome('/g');
    const list = page.getByRole('listbox', { name: 'Videos' });
    // The tab of /f, not the one shown: the right press gives it the focus (as
    // the web view does), and its menu's "Close folder" closes it.
    const closed = page.getByRole('tab', { name: 'f' });
    closed.focus();
    await fireEvent.contextMenu(closed, { clientX: 20, clientY: 20 });
    await fireEvent.click(await screen.findByRole('menuitem', { name: 'Close folder' }));
    await waitFor(() => expect(screen.queryByRole('menu')).toBeNull());
    expect(page.getAllByRole('tab').map((tab) => tab.textContent?.trim())).toEqual(['g', '']);
    await waitFor(() => expect(document.activeElement).toBe(list));
    await fireEvent.keyDown(document.activeElement!, { key: 'ArrowRight' });
    expect(list.getAttribute('aria-activedescendant')).toBe('video-0');
    unmount();
  });
});
