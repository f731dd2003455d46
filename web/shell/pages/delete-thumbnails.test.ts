// "Delete thumbnails" on the settings page: asks first, then runs the action
// the workspace provides and tells how it went.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import '../testing/dom-shims';
import { provideThumbnailDeletion } from '../thumbnail-deletion';
import DeleteThumbnailsButton from './DeleteThumbnailsButton.svelte';

const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock('svelte-sonner', () => ({ toast }));

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

async function confirmWith(action: () => Promise<void>, answer: 'Delete' | 'Cancel') {
  const withdraw = provideThumbnailDeletion(action);
  render(DeleteThumbnailsButton);
  await fireEvent.click(screen.getByRole('button', { name: 'Delete thumbnails' }));
  expect(await screen.findByText('Delete all stored thumbnails?')).toBeTruthy();
  await fireEvent.click(screen.getByRole('button', { name: answer }));
  await waitFor(() => expect(screen.queryByText('Delete all stored thumbnails?')).toBeNull());
  withdraw();
}

describe('Delete thumbnails', () => {
  it('deletes after "Delete" and says so', async () => {
    const action = vi.fn(() => Promise.resolve());
    await confirmWith(action, 'Delete');
    expect(action).toHaveBeenCalledTimes(1);
    expect(toast.success).toHaveBeenCalledWith('Thumbnails deleted.');
  });

  it('deletes nothing after "Cancel"', async () => {
    const action = vi.fn(() => Promise.resolve());
    await confirmWith(action, 'Cancel');
    expect(action).not.toHaveBeenCalled();
    expect(toast.success).not.toHaveBeenCalled();
  });

  it('shows why deleting failed', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await confirmWith(() => Promise.reject(new Error('1 of 2 files could not be removed')), 'Delete');
    expect(toast.success).not.toHaveBeenCalled();
    expect(toast.error).toHaveBeenCalledWith(
      "Couldn't delete the thumbnails: 1 of 2 files could not be removed",
    );
  });
});
