// The folder chips, the "Add new" popover and the two dialogs as a user meets
// them, with files in memory behind the fake bridge.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/svelte';
import '../../shell/testing/dom-shims';
import { renderWithTooltips } from '../../shell/testing/with-tooltips';
import { defaultFolderIndex, type FolderIndex } from '../../folder-data';
import { MemoryFs } from '../../folder-data/memory-fs.test-support';
import { installFakeBridge, type FakeBridge } from '../../platform/fake';
import CreateDestinationDialog from './CreateDestinationDialog.svelte';
import { TestFolderView } from './test-view.test-support.svelte';
import FolderChips from './FolderChips.svelte';
import RenameDialog from './RenameDialog.svelte';
import type { RenameHost } from './rename';
import { createVideoEntry } from '../video-entry';

vi.mock('svelte-sonner', () => ({ toast: { warning: vi.fn() } }));

let folderCount = 0;
let folder: string;
let bridge: FakeBridge;
let disk: MemoryFs;

function chipsView(derur: FolderIndex | null, folders: string[] = []) {
  const view = new TestFolderView(folder, { derur, folders });
  view.selectedPath = 'clip';
  renderWithTooltips(FolderChips, { view });
  return { state: view, destinations: view.destinations };
}

const chips = () =>
  [...document.querySelectorAll<HTMLElement>('[data-folder-path]')].map((chip) => [
    chip.textContent?.trim(),
    chip.dataset.chipKind,
  ]);
const chip = (path: string) => document.querySelector<HTMLElement>(`[data-folder-path="${path}"]`)!;
const settled = () => new Promise((resolve) => setTimeout(resolve, 0));
/** The element once it is in the document. */
const shown = (selector: string) =>
  waitFor(() => {
    const element = document.querySelector<HTMLElement>(selector);
    if (!element) throw new Error(`no ${selector}`);
    return element;
  });

async function menuFor(path: string): Promise<HTMLElement> {
  await fireEvent.contextMenu(chip(path), { clientX: 20, clientY: 20 });
  return shown('[data-chip-menu]');
}
const menuItems = (menu: HTMLElement) =>
  [...menu.querySelectorAll('[role="menuitem"]')].map((item) => item.textContent?.trim());

beforeEach(() => {
  folder = `/home/ana/clips-${++folderCount}`;
  bridge = installFakeBridge();
  disk = new MemoryFs(bridge).addDir(folder);
  bridge.handle('plugin:opener|open_path', () => null);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

// Components in jsdom are slow on a loaded machine.
describe('FolderChips', { timeout: 30000 }, () => {
  it('shows only the rejects chip in a new folder, counted in the header', () => {
    chipsView(null);
    expect(chips()).toEqual([['reject', 'rejects']]);
    expect(document.querySelector('[data-chip-count]')?.textContent).toBe('1');
    expect(document.querySelector('[data-chips-section="folders"]')).toBeNull();
  });

  it('shows destinations in stored order and sub-folders with their kinds, file names as text', async () => {
    const hostile = `${folder}/<img src=x onerror=alert(1)>`;
    const derur = {
      ...defaultFolderIndex(0),
      destinationFolders: { '/Keep': {}, 'file:///mnt/archive': {} },
    };
    chipsView(derur, [`${folder}/Keep`, `${folder}/reject`, hostile]);
    expect(chips()).toEqual([
      ['reject', 'rejects'],
      ['Keep', 'destination'],
      ['archive', 'destination'],
    ]);
    expect(document.querySelector('[data-chip-count]')?.textContent).toBe('3');
    const header = document.querySelector<HTMLElement>('[data-chips-section="folders"]')!;
    expect(header.textContent).toContain(` All Folders in ${folder}`);
    await fireEvent.click(header);
    await waitFor(() => expect(chips()).toHaveLength(6));
    expect(chips().slice(3)).toEqual([
      ['Keep', 'destination'],
      ['reject', 'rejects'],
      ['<img src=x onerror=alert(1)>', 'plain'],
    ]);
    expect(document.querySelector('img')).toBeNull();
  });

  it('selects a chip by click (clearing the clip) and opens it by double click, creating it first', async () => {
    const { state } = chipsView(null);
    await fireEvent.click(chip(`${folder}/reject`));
    expect([state.selectedFolder, state.selectedPath]).toEqual([`${folder}/reject`, null]);
    expect(chip(`${folder}/reject`).getAttribute('aria-pressed')).toBe('true');
    await fireEvent.dblClick(chip(`${folder}/reject`));
    await waitFor(() => expect(bridge.callsTo('plugin:opener|open_path')).toHaveLength(1));
    expect(disk.dirs.has(`${folder}/reject`)).toBe(true);
  });

  it('offers the rejects chip no kind change, and a destination its disconnect', async () => {
    const derur = { ...defaultFolderIndex(0), destinationFolders: { '/Keep': {} } };
    const { state } = chipsView(derur);
    let menu = await menuFor(`${folder}/reject`);
    expect(menuItems(menu)).toEqual(['Open in file manager', 'Open in new tab']);
    expect(menu.querySelector('[data-chip-menu-label]')?.textContent?.trim()).toBe(`${folder}/reject`);
    await fireEvent.keyDown(menu, { key: 'Escape' });

    menu = await menuFor(`${folder}/Keep`);
    expect(menuItems(menu)).toEqual([
      'Open in file manager',
      'Set as rejects folder',
      'Disconnect folder',
      'Open in new tab',
    ]);
    await fireEvent.click(within(menu).getByText('Disconnect folder'));
    await waitFor(() => expect(state.derur?.destinationFolders).toEqual({}));
  });

  it('shows a name that is not UTF-8 with U+FFFD in the header and the menu, and acts on the path as it is', async () => {
    // The byte 0xFF of a name reaches the page as its escape character U+EFFF.
    folder = '/home/ana/bad\uEFFFclips';
    disk.addDir(folder);
    const { state } = chipsView(null, [`${folder}/sub\uEFFF`]);
    const header = document.querySelector<HTMLElement>('[data-chips-section="folders"]')!;
    expect(header.textContent).toContain(' All Folders in /home/ana/bad\uFFFDclips');
    await fireEvent.click(header);
    const menu = await menuFor(`${folder}/sub\uEFFF`);
    expect(menu.querySelector('[data-chip-menu-label]')?.textContent?.trim()).toBe(
      '/home/ana/bad\uFFFDclips/sub\uFFFD',
    );
    await fireEvent.click(within(menu).getByText('Open in new tab'));
    expect(state.calls).toEqual([`tab ${folder}/sub\uEFFF`]);
  });

  it('makes a plain sub-folder the rejects folder or opens it in a tab from its menu', async () => {
    const { state } = chipsView(null, [`${folder}/Other`]);
    await fireEvent.click(document.querySelector('[data-chips-section="folders"]')!);
    let menu = await menuFor(`${folder}/Other`);
    expect(menuItems(menu)).toEqual([
      'Open in file manager',
      'Set as rejects folder',
      'Connect folder',
      'Open in new tab',
    ]);
    await fireEvent.click(within(menu).getByText('Set as rejects folder'));
    await waitFor(() => expect(state.derur?.rejectDirectory).toBe('/Other'));
    expect(chips()[0]).toEqual(['Other', 'rejects']);

    menu = await menuFor(`${folder}/Other`);
    await fireEvent.click(within(menu).getByText('Open in new tab'));
    expect(state.calls).toEqual([`tab ${folder}/Other`]);
  });

  it('opens no menu for a right click beside the chips', async () => {
    chipsView(null);
    await fireEvent.contextMenu(document.querySelector('[data-folder-chips]')!);
    await settled();
    expect(document.querySelector('[data-chip-menu]')).toBeNull();
  });
});

describe('adding a destination', { timeout: 30000 }, () => {
  it('"Add new" connects a typed name and shows a refused one in its own error line', async () => {
    const { state, destinations } = chipsView(null);
    await fireEvent.click(document.querySelector('[data-add-destination]')!);
    const field = await waitFor(() => screen.getByPlaceholderText('New folder name'));
    const add = screen.getByRole('button', { name: 'Add' });
    expect(add).toHaveProperty('disabled', true);
    await fireEvent.input(field, { target: { value: 'a/../../up' } });
    await fireEvent.click(add);
    await waitFor(() =>
      expect(document.querySelector('[data-destination-error]')?.textContent).toBe(
        'Invalid folder name: a/../../up',
      ),
    );
    expect(field.getAttribute('aria-invalid')).toBe('true');
    await fireEvent.input(field, { target: { value: ' /Keep ' } });
    expect(document.querySelector('[data-destination-error]')).toBeNull();
    await fireEvent.click(add);
    await waitFor(() => expect(destinations.addPopoverOpen).toBe(false));
    expect(state.derur?.destinationFolders).toEqual({ '/Keep': {} });
    expect(chips()).toEqual([
      ['reject', 'rejects'],
      ['Keep', 'destination'],
    ]);
  });

  it('the create dialog names, cancels and browses', async () => {
    const { destinations } = chipsView(null);
    renderWithTooltips(CreateDestinationDialog, { destinations });
    destinations.createDialogOpen = true;
    const dialog = await shown('[data-create-destination-dialog]');
    expect(dialog.textContent).toContain('Create destination folder');
    expect(dialog.textContent).toContain(
      'Name a new folder or browse to an existing one to use as a sorting destination.',
    );
    const field = within(dialog).getByRole('textbox', { name: 'New folder name' });
    expect(field.getAttribute('autocomplete')).toBe('off');
    await fireEvent.click(within(dialog).getByText('Cancel'));
    expect(destinations.createDialogOpen).toBe(false);

    bridge.handle('plugin:dialog|open', () => '/mnt/archive');
    destinations.createDialogOpen = true;
    const again = await shown('[data-create-destination-dialog]');
    await fireEvent.click(within(again).getByText('Browse existing…'));
    await waitFor(() => expect(destinations.createDialogOpen).toBe(false));
    expect(destinations.destinationChips).toEqual([{ path: '/mnt/archive', kind: 'destination' }]);
  });
});

describe('RenameDialog', { timeout: 30000 }, () => {
  function renameView(name: string) {
    const clip = createVideoEntry(name, `${folder}/${name}`);
    disk.setFile(clip.path, 'clip');
    const view: RenameHost = $state({
      folderPath: folder,
      videos: [clip],
      playerVideo: clip,
      playerIndex: 0,
      footerBusy: false,
      renameDialog: { open: true, text: 'a.b', error: '' },
      openPlayer: () => undefined,
    });
    renderWithTooltips(RenameDialog, { view });
    return view;
  }

  it.each([
    ['a.b.mp4', 'The file extension (.mp4) is kept.'],
    ['noext', 'The file extension (none) is kept.'],
  ])('describes the kept extension of %s', async (name, text) => {
    renameView(name);
    const dialog = await shown('[data-rename-dialog]');
    expect(dialog.textContent).toContain('Rename video');
    expect(dialog.textContent).toContain(text);
  });

  it('shows the error under the field until the next input, and disables "Rename" for a blank name', async () => {
    const view = renameView('a.b.mp4');
    const field = await waitFor(() => screen.getByRole('textbox', { name: 'New file name' }));
    await fireEvent.input(field, { target: { value: 'x|y' } });
    await fireEvent.click(screen.getByRole('button', { name: 'Rename' }));
    await waitFor(() =>
      expect(document.querySelector('[data-rename-error]')?.textContent).toBe(
        'A name cannot contain any of these characters: \\ / : * ? " < > |',
      ),
    );
    expect(field.getAttribute('aria-invalid')).toBe('true');
    await fireEvent.input(field, { target: { value: '  ' } });
    expect(view.renameDialog.error).toBe('');
    expect(screen.getByRole('button', { name: 'Rename' })).toHaveProperty('disabled', true);
  });
});
