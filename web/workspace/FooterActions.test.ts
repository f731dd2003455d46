// The footer under the sidebar: its four actions while the player is open,
// the destinations popover, and the sorting session's button.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/svelte';
import '../shell/testing/dom-shims';
import { showPopovers } from '../shell/testing/tab-stops';
import FooterActions from './FooterActions.svelte';

// The first render compiles the popover's parts, slow on a loaded machine.
vi.setConfig({ testTimeout: 30_000 });

afterEach(() => cleanup());

function mount(
  over: Partial<{
    showActions: boolean;
    sortingSession: boolean;
    canStart: boolean;
    destinations: string[];
  }> = {},
) {
  const props = {
    showActions: true,
    sortingSession: false,
    canStart: true,
    rejectsPath: '/clips/reject',
    destinations: [] as string[],
    onMove: vi.fn(),
    onRename: vi.fn(),
    onCreateDestination: vi.fn(),
    onStartSession: vi.fn(),
    onEndSession: vi.fn(),
    ...over,
  };
  render(FooterActions, props);
  return props;
}

const button = (name: string) => screen.getByRole('button', { name });

describe('the footer', () => {
  it('rejects into the rejects folder, renames, and never sends to an editor', async () => {
    const props = mount();
    await fireEvent.click(button('Reject video'));
    expect(props.onMove).toHaveBeenCalledWith('/clips/reject', 'reject');
    await fireEvent.click(button('Rename'));
    expect(props.onRename).toHaveBeenCalledOnce();
    expect(button('Send to video editor')).toHaveProperty('disabled', true);
  });

  it('rejects once for a double click, and for each click of its own or key press', async () => {
    const props = mount();
    await fireEvent.click(button('Reject video'), { detail: 1 });
    await fireEvent.click(button('Reject video'), { detail: 2 });
    expect(props.onMove).toHaveBeenCalledOnce();
    await fireEvent.click(button('Reject video'), { detail: 1 });
    await fireEvent.click(button('Reject video'), { detail: 0 });
    expect(props.onMove).toHaveBeenCalledTimes(3);
  });

  it('lists the destinations by their last segment, the whole path as tooltip, and sorts into one', async () => {
    const props = mount({ destinations: ['/clips/Keep', '/clips/Best/2024', '/mnt/archive/'] });
    await fireEvent.click(button('Sort video'));
    const items = await screen.findAllByTitle(/./);
    expect(items.map((item) => [item.textContent?.trim(), item.title])).toEqual([
      ['Keep', '/clips/Keep'],
      ['2024', '/clips/Best/2024'],
      ['archive', '/mnt/archive/'],
    ]);
    await fireEvent.click(items[1]!);
    expect(props.onMove).toHaveBeenCalledWith('/clips/Best/2024', 'sort');
    expect(button('Sort video').getAttribute('aria-expanded')).toBe('false');
  });

  it('names the popover of "Sort video" after it', async () => {
    mount({ destinations: ['/clips/Keep'] });
    await fireEvent.click(button('Sort video'));
    await screen.findByTitle('/clips/Keep');
    showPopovers();
    const popover = screen.getByRole('dialog', { name: 'Sort video' });
    expect(within(popover).getByRole('button', { name: 'Keep' }).title).toBe('/clips/Keep');
  });

  it('offers only "Create destination folder…" without destinations', async () => {
    const props = mount();
    await fireEvent.click(button('Sort video'));
    const create = await screen.findByRole('button', { name: 'Create destination folder…' });
    expect(screen.queryAllByTitle(/./)).toEqual([]);
    await fireEvent.click(create);
    expect(props.onCreateDestination).toHaveBeenCalledOnce();
    expect(props.onMove).not.toHaveBeenCalled();
  });

  it.each([
    {
      case: 'player closed, clips',
      over: { showActions: false },
      shown: 'Start sorting session',
      disabled: false,
    },
    {
      case: 'empty folder',
      over: { showActions: false, canStart: false },
      shown: 'Start sorting session',
      disabled: true,
    },
    { case: 'session on', over: { sortingSession: true }, shown: 'End sorting session', disabled: false },
  ])('shows the session button: $case', async ({ over, shown, disabled }) => {
    const props = mount(over);
    expect(screen.queryByRole('button', { name: 'Reject video' }) !== null).toBe(over.showActions !== false);
    expect(button(shown)).toHaveProperty('disabled', disabled);
    if (disabled) return;
    await fireEvent.click(button(shown));
    const ran = shown === 'End sorting session' ? props.onEndSession : props.onStartSession;
    expect(ran).toHaveBeenCalledOnce();
  });
});
