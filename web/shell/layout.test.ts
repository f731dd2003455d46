// The root layout in a document with the fake bridge: content after settings,
// the window buttons, and the maximise icon following the window.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { cleanup, render, screen, waitFor, fireEvent } from '@testing-library/svelte';
import { createRawSnippet } from 'svelte';
import './testing/dom-shims';
import { installFakeBridge, type FakeBridge } from '../platform/fake';
import RootLayout from './RootLayout.svelte';

// One page per file: the settings load once, so the loading test runs first.
const fake: FakeBridge = installFakeBridge();
let releaseStore: () => void = () => undefined;
const gate = new Promise<void>((resolve) => (releaseStore = resolve));
let maximized = false;

fake
  .handle('plugin:store|load', () => 1)
  .handle('plugin:store|get', async () => {
    await gate;
    return { exists: false, value: null };
  })
  .handle('plugin:window|is_maximized', () => maximized);
for (const op of [
  'minimize',
  'toggle_maximize',
  'close',
  'start_dragging',
  'internal_toggle_maximize',
] as const)
  fake.handle(`plugin:window|${op}`, () => null);

beforeEach(() => {
  fake.calls.length = 0;
  maximized = false;
});
afterEach(() => cleanup());

async function renderLayout() {
  const children = createRawSnippet(() => ({ render: () => '<div data-testid="workspace">workspace</div>' }));
  return render(RootLayout, { props: { children } });
}

describe('root layout', () => {
  it('shows the title bar at once and the content only after every setting has been read', async () => {
    await renderLayout();
    expect(screen.getByRole('button', { name: 'Settings' })).toBeTruthy();
    expect(screen.getByAltText('logo')).toBeTruthy();
    expect(screen.queryByTestId('workspace')).toBeNull();
    releaseStore();
    await waitFor(() => expect(screen.getByTestId('workspace')).toBeTruthy());
    expect(fake.callsTo('plugin:store|get')).toHaveLength(24);
    // A second layout (settings already loaded) reads nothing more.
    cleanup();
    await renderLayout();
    expect(await screen.findByTestId('workspace')).toBeTruthy();
    expect(fake.callsTo('plugin:store|get')).toHaveLength(24);
  });

  it('sends the window buttons and drag regions to the window', async () => {
    await renderLayout();
    await fireEvent.click(screen.getByRole('button', { name: 'Minimize' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Maximize' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    const region = document.querySelectorAll('[data-window-drag-region]')[1] as HTMLElement;
    // A press alone does not drag; moving with the button held does, once.
    await fireEvent.mouseDown(region, { button: 0, detail: 1, screenX: 100, screenY: 10 });
    await fireEvent.mouseMove(region, { buttons: 1, screenX: 101, screenY: 10 });
    await fireEvent.mouseMove(region, { buttons: 1, screenX: 110, screenY: 12 });
    await fireEvent.mouseMove(region, { buttons: 1, screenX: 120, screenY: 14 });
    await fireEvent.mouseUp(region, { button: 0 });
    await fireEvent.mouseDown(region, { button: 0, detail: 2 });
    await fireEvent.mouseDown(region, { button: 2, detail: 1 });
    await fireEvent.mouseMove(region, { buttons: 2, screenX: 200, screenY: 10 });
    expect(
      fake.calls.filter((c) => c.cmd.startsWith('plugin:window|') && c.cmd !== 'plugin:window|is_maximized'),
    ).toEqual([
      { cmd: 'plugin:window|minimize', args: { label: 'main' } },
      { cmd: 'plugin:window|toggle_maximize', args: { label: 'main' } },
      { cmd: 'plugin:window|close', args: { label: 'main' } },
      { cmd: 'plugin:window|start_dragging', args: { label: 'main' } },
      { cmd: 'plugin:window|internal_toggle_maximize', args: { label: 'main' } },
    ]);
  });

  it('switches the maximise icon after a resize event, and keeps it when the query fails', async () => {
    await renderLayout();
    await waitFor(() => expect(fake.callsTo('plugin:window|is_maximized').length).toBeGreaterThan(0));
    maximized = true;
    fake.emit('window-resized', { width: 10, height: 10 });
    await waitFor(() => expect(screen.getByRole('button', { name: 'Restore' })).toBeTruthy());
    fake.handle('plugin:window|is_maximized', () => {
      throw 'no window';
    });
    fake.emit('window-resized', { width: 10, height: 10 });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(screen.getByRole('button', { name: 'Restore' })).toBeTruthy();
  });
});
