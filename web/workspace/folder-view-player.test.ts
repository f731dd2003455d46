// The folder view with the real player on the fake player plug-in: what the
// keys do to the list, the selection and the player when a move is still
// under way.
import { cleanup, fireEvent, screen, waitFor } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import '../shell/testing/dom-shims';
import { writtenLog } from '../folder-data/activity-log.test-support';
import { MemoryFs } from '../folder-data/memory-fs.test-support';
import { installFakePlayer, type FakePlayer } from '../player/fake-player.test-support';
import { mountFolderView } from './folder-view-host.test-support';

let fake: FakePlayer;
let disk: MemoryFs;
/** Moves wait here until the test lets them go. */
let heldMoves: (() => void)[];

beforeAll(() => {
  // jsdom does not scroll; the action list scrolls its selected item into view.
  Element.prototype.scrollIntoView ??= () => undefined;
  // The list area needs a size for the virtual grid to render rows.
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get: () => 600 });
  Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => 800 });
});

beforeEach(() => {
  fake = installFakePlayer();
  disk = new MemoryFs(fake.bridge).addDir('/f');
  heldMoves = [];
  fake.bridge
    .handle('stat_dir', () => [])
    .handle('probe_media', () => ({ duration: 1, width: 2, height: 2, bitrate: null }))
    .handle('plugin:path|resolve_directory', () => '/cache')
    .handle('plugin:path|join', ({ paths }) => paths.join('/'))
    .handle('move_file_to_folder', async ({ filePath, folderName }) => {
      await new Promise<void>((resolve) => heldMoves.push(resolve));
      const name = filePath.slice(filePath.lastIndexOf('/') + 1);
      const target = `/f/${folderName}/${name}`;
      disk.addDir(`/f/${folderName}`);
      disk.files.set(target, disk.files.get(filePath)!);
      disk.files.delete(filePath);
      return target;
    });
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function mountView(names: string[]) {
  for (const name of names) disk.setFile(`/f/${name}`, name);
  return mountFolderView(names);
}

const key = (name: string) =>
  document.body.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }));

const playerShown = () => document.querySelector('[data-clip-player]') !== null;
const selectedId = () => document.querySelector('[aria-selected="true"]')?.id ?? null;

/** Down, Enter: the reject starts; Escape closes the player before the move answers. */
async function rejectThenClose() {
  key('ArrowDown');
  flushSync();
  key('Enter');
  flushSync();
  await waitFor(() => expect(heldMoves).toHaveLength(1));
  key('Escape');
  flushSync();
}

async function openPlayerOn(index: number) {
  const list = screen.getByRole('listbox', { name: 'Videos' });
  const cards = await screen.findAllByRole('option');
  await fireEvent.dblClick(cards[index]!);
  await waitFor(() => expect(playerShown()).toBe(true));
  await waitFor(() => expect(fake.commandArgs('loadfile')).toHaveLength(1));
  return list;
}

describe('the folder view when its player is closed during a move', () => {
  it('stays closed and leaves the selection to the user after a reject finishes', async () => {
    const tab = mountView(['a.mp4', 'b.mp4', 'c.mp4']);
    const list = await openPlayerOn(0);

    await rejectThenClose();
    expect(playerShown()).toBe(false);

    heldMoves.shift()!();
    await waitFor(() => expect(tab().videos.map((v) => v.name)).toEqual(['b.mp4', 'c.mp4']));
    await new Promise((resolve) => setTimeout(resolve, 50));
    flushSync();

    // The reject stands and is logged; the player the user closed does not come
    // back, and nothing holds the selection.
    expect((await writtenLog(disk, '/f')).map((e) => [e.action, e.to])).toEqual([
      ['reject', '/f/reject/a.mp4'],
    ]);
    expect(playerShown()).toBe(false);
    expect(selectedId()).toBeNull();
    await fireEvent.keyDown(list, { key: 'Home' });
    expect(selectedId()).toBe('video-0');
    await fireEvent.keyDown(list, { key: 'End' });
    expect(selectedId()).toBe('video-1');
  });

  it("keeps the clip the user opened next when the closed player's reject finishes", async () => {
    mountView(['a.mp4', 'b.mp4', 'c.mp4', 'd.mp4']);
    const list = await openPlayerOn(0);
    await rejectThenClose();

    // The user opens d.mp4 from the list while the first player's reject still runs.
    await fireEvent.keyDown(list, { key: 'End' });
    await fireEvent.keyDown(list, { key: 'Enter' });
    await waitFor(() => expect(playerShown()).toBe(true));
    await waitFor(() => expect(fake.commandArgs('loadfile').at(-1)).toEqual(['/f/d.mp4']));

    heldMoves.shift()!();
    await waitFor(() => expect(disk.files.has('/f/reject/a.mp4')).toBe(true));
    await new Promise((resolve) => setTimeout(resolve, 50));
    flushSync();

    expect(playerShown()).toBe(true);
    expect(fake.commandArgs('loadfile').at(-1)).toEqual(['/f/d.mp4']);
    expect(selectedId()).toBe('video-2');
  });
});
