// The folder view in a document with the fake bridge and a stand-in player:
// the player seam as the real player uses it.
import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/svelte';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import '../shell/testing/dom-shims';
import { MemoryFs } from '../folder-data/memory-fs.test-support';
import { installFakeBridge } from '../platform/fake';
import { showPopovers, unnamedTabStops } from '../shell/testing/tab-stops';
import { mountFolderView } from './folder-view-host.test-support';

vi.mock('../player/ClipPlayer.svelte', async () => ({
  default: (await import('./StubPlayer.test-fixture.svelte')).default,
}));

const fake = installFakeBridge();
new MemoryFs(fake).addDir('/f');
fake.handle('stat_dir', () => []);
fake.handle('probe_media', () => ({ duration: 1, width: 2, height: 2, bitrate: null }));
fake.handle('plugin:path|resolve_directory', () => '/cache');
fake.handle('plugin:path|join', ({ paths }) => paths.join('/'));

beforeAll(() => {
  // The list area needs a size for the virtual grid to render rows.
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get: () => 600 });
  Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => 800 });
});
afterEach(() => cleanup());

const browsing = () => document.querySelector('[data-browsing-area]') as HTMLElement;

describe('FolderView and its player', () => {
  it('opens the player on a double click, keeps the list inert meanwhile, and answers its callbacks', async () => {
    const tab = mountFolderView(['a.mp4', 'b.mp4', 'c.mp4']);
    const cards = await screen.findAllByRole('option');
    expect(cards).toHaveLength(3);
    await fireEvent.dblClick(cards[1]!);
    const player = await waitFor(() => {
      const el = document.querySelector('[data-stub-player]');
      if (!el) throw new Error('no player');
      return el as HTMLElement;
    });
    expect(player.querySelector('[data-playing]')?.textContent).toBe('b.mp4');
    expect(player.dataset.index).toBe('1');
    expect(browsing().inert).toBe(true);
    // The selection follows the player.
    expect(document.querySelector('[aria-selected="true"]')?.id).toBe('video-1');

    await fireEvent.click(screen.getByRole('button', { name: 'next' }));
    await waitFor(() => expect(player.querySelector('[data-next-answer]')?.textContent).not.toBe(''));
    const answer = player.querySelector('[data-next-answer]')?.textContent ?? '';
    expect(['0:a.mp4', '2:c.mp4']).toContain(answer);
    await waitFor(() => expect(player.querySelector('[data-playing]')?.textContent).toBe(answer.slice(2)));

    await fireEvent.click(screen.getByRole('button', { name: 'removed' }));
    await waitFor(() => expect(tab().videos.map((v) => v.name)).not.toContain(answer.slice(2)));
    expect(tab().videos).toHaveLength(2);

    await fireEvent.click(screen.getByRole('button', { name: 'close' }));
    await waitFor(() => expect(document.querySelector('[data-stub-player]')).toBeNull());
    expect(browsing().inert).toBe(false);
  });

  it('opens the player from the keyboard and indexes the folder', async () => {
    const tab = mountFolderView(['a.mp4', 'b.mp4']);
    await screen.findAllByRole('option');
    const list = screen.getByRole('listbox', { name: 'Videos' });
    await fireEvent.keyDown(list, { key: 'End' });
    expect(list.getAttribute('aria-activedescendant')).toBe('video-1');
    await fireEvent.keyDown(list, { key: 'Enter' });
    await waitFor(() => expect(document.querySelector('[data-playing]')?.textContent).toBe('b.mp4'));
    await waitFor(() => expect(tab().derur).not.toBeNull());
  });

  it('gives the keyboard back to the list when the player closes', async () => {
    mountFolderView(['a.mp4', 'b.mp4']);
    await screen.findAllByRole('option');
    const list = screen.getByRole('listbox', { name: 'Videos' });
    list.focus();
    await fireEvent.keyDown(list, { key: 'Home' });
    await fireEvent.keyDown(list, { key: 'Enter' });
    const close = await screen.findByRole('button', { name: 'close' });
    // The focus leaves the list while it is inert, and the control that closed the player goes with it.
    close.focus();
    await fireEvent.click(close);
    await waitFor(() => expect(document.querySelector('[data-stub-player]')).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(list));
    await fireEvent.keyDown(document.activeElement!, { key: 'ArrowRight' });
    expect(list.getAttribute('aria-activedescendant')).toBe('video-1');
  });
});

describe('FolderView and the keyboard focus when it is shown', () => {
  it('gives the list the focus that the home tab took away with it, so the arrows work at once', async () => {
    // The path field or the recent row that opened the folder is gone with the home tab.
    (document.activeElement as HTMLElement | null)?.blur();
    mountFolderView(['a.mp4', 'b.mp4']);
    await screen.findAllByRole('option');
    const list = screen.getByRole('listbox', { name: 'Videos' });
    await waitFor(() => expect(document.activeElement).toBe(list));
    await fireEvent.keyDown(document.activeElement!, { key: 'ArrowRight' });
    expect(list.getAttribute('aria-activedescendant')).toBe('video-0');
  });

  it('leaves the focus where it is when something holds it (the tab chosen with the keyboard)', async () => {
    const tabButton = document.body.appendChild(document.createElement('button'));
    tabButton.focus();
    mountFolderView(['a.mp4', 'b.mp4']);
    await screen.findAllByRole('option');
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(document.activeElement).toBe(tabButton);
    tabButton.remove();
  });
});

describe('FolderView keys on the controls inside the list area', () => {
  // The section headers, the table's sort buttons and the empty state's
  // "Clear search" sit inside the list area: Enter and Space there are the
  // control's own, not the list's (which would open the selected clip).
  // Each control, and how its own action shows: the section header toggles
  // itself; a plain button is clicked by the web view when the key's default
  // action is left alone.
  const cases: [string, () => Promise<HTMLElement>, 'toggles' | 'default'][] = [
    [
      'the destination section header',
      async () => screen.getByRole('button', { name: /Destination folders/ }),
      'toggles',
    ],
    [
      'a sort button of the table',
      async () => {
        await fireEvent.click(screen.getByRole('radio', { name: 'Table view' }));
        return screen.findByRole('button', { name: /^Name/ });
      },
      'default',
    ],
  ];

  it.each(cases)('leaves Enter and Space on %s to it', async (_, control, own) => {
    mountFolderView(['a.mp4', 'b.mp4']);
    await screen.findAllByRole('option');
    const list = screen.getByRole('listbox', { name: 'Videos' });
    await fireEvent.keyDown(list, { key: 'Home' });
    expect(list.getAttribute('aria-activedescendant')).toBe('video-0');
    const button = await control();
    button.focus();
    for (const key of ['Enter', ' ']) {
      const expanded = button.getAttribute('aria-expanded');
      // fireEvent answers false when a handler prevented the key's default action.
      const untouched = await fireEvent.keyDown(button, { key });
      if (own === 'default') expect(untouched).toBe(true);
      else expect(button.getAttribute('aria-expanded')).not.toBe(expanded);
    }
    expect(await fireEvent.keyDown(button, { key: 'ArrowDown' })).toBe(true);
    expect(document.querySelector('[data-stub-player]')).toBeNull();
    expect(list.getAttribute('aria-activedescendant')).toBe('video-0');
  });

  it("leaves Enter and Space on the empty state's Clear search to it", async () => {
    mountFolderView([]);
    const button = await screen.findByRole('button', { name: 'Clear search' });
    button.focus();
    expect(await fireEvent.keyDown(button, { key: 'Enter' })).toBe(true);
    expect(await fireEvent.keyDown(button, { key: ' ' })).toBe(true);
  });

  it('still takes the keys on a card that has the focus', async () => {
    mountFolderView(['a.mp4', 'b.mp4']);
    const cards = await screen.findAllByRole('option');
    const list = screen.getByRole('listbox', { name: 'Videos' });
    cards[1]!.focus();
    expect(await fireEvent.keyDown(cards[1]!, { key: 'ArrowRight' })).toBe(false);
    expect(list.getAttribute('aria-activedescendant')).toBe('video-0');
    expect(await fireEvent.keyDown(cards[1]!, { key: ' ' })).toBe(false);
  });
});

describe('FolderView view switch', () => {
  it('keeps the shown view chosen when its item is chosen again', async () => {
    mountFolderView(['a.mp4', 'b.mp4']);
    await screen.findAllByRole('option');
    const grid = screen.getByRole('radio', { name: 'Grid view' });
    const table = screen.getByRole('radio', { name: 'Table view' });
    const chosen = () => [grid, table].map((item) => item.getAttribute('data-state'));

    expect(chosen()).toEqual(['on', 'off']);
    await fireEvent.click(grid);
    expect(chosen()).toEqual(['on', 'off']);
    expect(document.querySelector('table')).toBeNull();

    await fireEvent.click(table);
    await waitFor(() => expect(document.querySelector('table')).not.toBeNull());
    expect(chosen()).toEqual(['off', 'on']);
    await fireEvent.click(table);
    expect(chosen()).toEqual(['off', 'on']);
    expect(table.getAttribute('aria-checked')).toBe('true');
    expect(document.querySelector('table')).not.toBeNull();
  });
});

describe('FolderView for assistive technology', () => {
  it('names every control the Tab key reaches, in the grid and the table, with a clip selected', async () => {
    mountFolderView(['a.mp4', 'b.mkv']);
    const cards = await screen.findAllByRole('option');
    await fireEvent.click(cards[1]!);
    await screen.findByRole('button', { name: 'Copy path' });
    expect(screen.getByRole('button', { name: 'mkv' }).getAttribute('aria-pressed')).toBe('true');
    expect(unnamedTabStops(screen.getByRole('toolbar', { name: 'File types' }))).toEqual([]);
    expect(screen.getByRole('img', { name: 'File type filters' }).tabIndex).toBe(0);
    expect(unnamedTabStops()).toEqual([]);

    await fireEvent.click(screen.getByRole('radio', { name: 'Table view' }));
    await waitFor(() => expect(document.querySelector('table')).not.toBeNull());
    expect(unnamedTabStops()).toEqual([]);
  });

  it('names the popover of "Add new" for a new destination', async () => {
    mountFolderView(['a.mp4']);
    await fireEvent.click(await screen.findByRole('button', { name: 'Add new' }));
    await screen.findByRole('textbox', { name: 'New folder name' });
    showPopovers();
    const popover = screen.getByRole('dialog', { name: 'Add new destination' });
    expect(within(popover).getByRole('button', { name: 'Browse existing…' })).toBeTruthy();
  });
});
