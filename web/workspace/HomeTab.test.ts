// The home tab's recent locations as the stored list gives them.
import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../shell/testing/dom-shims';
import { installFakeBridge } from '../platform/fake';
import HomeTab from './HomeTab.svelte';
import { createRecentsStore } from './recents';
import { Workspace } from './workspace.svelte';

afterEach(cleanup);

/** A workspace whose userData.json holds `stored` under recentPaths. */
async function homeWith(stored: unknown) {
  const data: Record<string, unknown> = { recentPaths: stored };
  const bridge = installFakeBridge();
  bridge
    .handle('plugin:store|load', () => 1)
    .handle('plugin:store|get', ({ key }) => ({ exists: key in data, value: data[key] ?? null }))
    .handle('plugin:store|set', ({ key, value }) => void (data[key] = value))
    .handle('plugin:store|save', () => null);
  const workspace = new Workspace({ typeTest: () => true, recents: createRecentsStore() });
  render(HomeTab, { workspace });
  await workspace.loadRecents();
  return workspace;
}

const shownPaths = () =>
  screen.queryAllByRole('listitem').map((row) => row.querySelector('.text-xs')?.textContent);

describe('recent locations on the home tab', () => {
  it('shows each stored path once, newest first, when a hand-edited file repeats some', async () => {
    await homeWith(['/clips/a', '/clips/b', '/clips/a', 7, '/clips/b', '/clips/c']);
    await Promise.resolve();
    expect(shownPaths()).toEqual(['/clips/a', '/clips/b', '/clips/c']);
    expect(screen.queryByText('Folders you open will show up here.')).toBeNull();
  });
});

describe('a recent location whose name is not UTF-8', () => {
  it('shows each byte that has no character as U+FFFD, as its tab does, and opens the path as stored', async () => {
    // The byte 0xFF of the folder's name reaches the page as its escape character U+EFFF.
    const stored = '/clips/bad\uEFFFname';
    const workspace = await homeWith([stored]);
    await Promise.resolve();
    const opened = vi.spyOn(workspace, 'openFolder').mockResolvedValue(true);
    const row = screen.getByRole('listitem');
    expect(row.querySelector('.font-medium')?.textContent).toBe('bad\uFFFDname');
    expect(shownPaths()).toEqual(['/clips/bad\uFFFDname']);
    expect(row.textContent).not.toContain('\uEFFF');
    await fireEvent.click(row.querySelector('button')!);
    expect(opened).toHaveBeenCalledWith(stored);
  });
});
