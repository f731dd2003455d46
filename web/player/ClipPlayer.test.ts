import '../shell/testing/dom-shims';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import ClipPlayer from './ClipPlayer.svelte';
import { installFakePlayer, type FakePlayer } from './fake-player.test-support';
import { advance, clipEntry, fakeTimers, settle } from './player-host.test-support.svelte';

let fake: FakePlayer;

beforeEach(() => {
  fakeTimers();
  fake = installFakePlayer();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function mountPlayer(path = '/clips/a.mp4') {
  const onClose = vi.fn();
  const view = render(ClipPlayer, {
    props: { video: clipEntry(path), videoIndex: 0, folderPath: '/clips', onClose },
  });
  await settle();
  return { ...view, onClose, controller: view.component.controller() };
}

async function startPlaying() {
  const mounted = await mountPlayer();
  fake.change('duration', 60);
  fake.change('time-pos', 2);
  mounted.controller.s.currentTime = 2;
  mounted.controller.s.lastSentTime = 2;
  flushSync();
  await settle();
  return mounted;
}

const key = (type: 'keydown' | 'keyup', init: KeyboardEventInit, target: EventTarget = document.body) =>
  target.dispatchEvent(new KeyboardEvent(type, { bubbles: true, cancelable: true, ...init }));

describe('ClipPlayer', () => {
  it('covers the box in plain black while loading without a blurhash, then uncovers it', async () => {
    const { container } = await mountPlayer();
    const cover = container.querySelector('[data-player-loading]');
    expect(cover).not.toBeNull();
    expect(cover?.querySelector('img, [data-player-spinner]')).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Video player' })).toBeTruthy();
    expect(document.documentElement.hasAttribute('data-player-open')).toBe(true);
    fake.change('duration', 10);
    fake.change('time-pos', 0.2);
    await advance(200);
    expect(container.querySelector('[data-player-loading]')).toBeNull();
  });

  it('shows "Couldn\'t load this video." when the clip cannot be loaded', async () => {
    fake.failLoad('unrecognized file format');
    const { container } = await mountPlayer('/clips/broken.mp4');
    expect(container.querySelector('[data-player-error]')?.textContent?.trim()).toBe(
      "Couldn't load this video.",
    );
  });

  it('toggles play with a short Space press and k, but not with K or keys typed in a box', async () => {
    const { controller } = await startPlaying();
    expect(controller.s.paused).toBe(false);
    key('keydown', { key: ' ' });
    key('keyup', { key: ' ' });
    expect(controller.s.paused).toBe(true);
    key('keydown', { key: 'k' });
    expect(controller.s.paused).toBe(false);
    key('keydown', { key: 'K', shiftKey: true });
    expect(controller.s.paused).toBe(false);
    const input = document.createElement('input');
    document.body.append(input);
    key('keydown', { key: 'k' }, input);
    expect(controller.s.paused).toBe(false);
    input.remove();
  });

  it('plays and pauses with Space after a speed is chosen from the speed menu, or the menu is closed', async () => {
    const { controller } = await startPlaying();
    const trigger = screen.getByRole('button', { name: 'Playback speed' });
    // A key goes to the focused element, as the web view sends it.
    const press = (init: KeyboardEventInit) => {
      const target = document.activeElement ?? document.body;
      key('keydown', init, target);
      key('keyup', init, target);
    };

    await fireEvent.click(trigger);
    await settle();
    await fireEvent.click(screen.getByText('1.5x'));
    await advance(500);
    expect(controller.s.playbackRate).toBe(1.5);
    expect(controller.s.speedMenuOpen).toBe(false);
    press({ key: ' ' });
    await settle();
    expect(controller.s.speedMenuOpen).toBe(false);
    expect(controller.s.paused).toBe(true);
    press({ key: ' ' });
    await settle();
    expect(controller.s.paused).toBe(false);
    expect(controller.s.playbackRate).toBe(1.5);

    await fireEvent.click(trigger);
    await settle();
    press({ key: 'Escape' });
    await advance(500);
    expect(controller.s.speedMenuOpen).toBe(false);
    press({ key: ' ' });
    await settle();
    expect(controller.s.speedMenuOpen).toBe(false);
    expect(controller.s.paused).toBe(true);
  });

  it('names the speed menu and its speeds by their shown speed alone, the current one marked', async () => {
    await startPlaying();
    await fireEvent.click(screen.getByRole('button', { name: 'Playback speed' }));
    await settle();
    // jsdom lays nothing out, so the popover's placement hides it as if its
    // trigger were out of view: show it, as the web view does.
    const wrapper = document.querySelector('[data-popover-content]')!.parentElement as HTMLElement;
    wrapper.style.visibility = 'visible';
    const menu = screen.getByRole('dialog', { name: 'Playback speed' });
    const speeds = within(menu).getAllByRole('button');
    expect(speeds.map((button) => button.getAttribute('aria-current'))).toEqual(
      speeds.map((_, i) => String(i === 3)),
    );
    expect(within(menu).getByRole('button', { name: '1x' })).toBe(speeds[3]);
    expect(within(menu).getByRole('button', { name: '0.25x' })).toBe(speeds[0]);
    expect(speeds[3]!.textContent).toContain('✓');
  });

  it('closes on Escape unless a menu or dialog has taken it', async () => {
    const { onClose } = await startPlaying();
    const handled = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    handled.preventDefault();
    document.body.dispatchEvent(handled);
    expect(onClose).not.toHaveBeenCalled();
    const other = document.createElement('div');
    other.setAttribute('role', 'dialog');
    const button = document.createElement('button');
    other.append(button);
    document.body.append(other);
    key('keydown', { key: 'm' }, button);
    key('keydown', { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    other.remove();
  });

  it('leaves Space and Escape pressed on a notification to it', async () => {
    const { onClose, controller } = await startPlaying();
    const area = document.createElement('ol');
    area.setAttribute('data-sonner-toaster', '');
    const undo = document.createElement('button');
    area.append(undo);
    document.body.append(area);
    const paused = controller.s.paused;
    key('keydown', { key: ' ' }, undo);
    key('keyup', { key: ' ' }, undo);
    key('keydown', { key: 'Escape' }, undo);
    expect(controller.s.paused).toBe(paused);
    expect(onClose).not.toHaveBeenCalled();
    // Elsewhere on the page, Escape closes the player as before.
    key('keydown', { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    area.remove();
  });

  it('toggles on a click on the video, but not on the click that ends a hold', async () => {
    const { container, controller } = await startPlaying();
    const area = container.querySelector('[data-video-area]') as HTMLElement;
    await fireEvent.pointerDown(area, { button: 0 });
    await fireEvent.pointerUp(window);
    await fireEvent.click(area);
    expect(controller.s.paused).toBe(true);
    await fireEvent.pointerDown(area, { button: 0 });
    await advance(600);
    expect(controller.s.fastForwarding).toBe(true);
    await fireEvent.pointerUp(window);
    await fireEvent.click(area);
    expect(controller.s.fastForwarding).toBe(false);
    expect(controller.s.paused).toBe(true);
  });

  it('stops its session and takes its listeners away when unmounted', async () => {
    const { unmount, controller } = await startPlaying();
    unmount();
    await settle();
    expect(fake.stops).toBe(1);
    expect(document.documentElement.hasAttribute('data-player-open')).toBe(false);
    key('keydown', { key: 'k' });
    expect(controller.s.paused).toBe(false);
  });
});
