// The player's keys and pointer handling on the page's window, and on its
// video area.
import { listenOnWindow } from '../lib/window-listeners';
import { keyForNotifications } from '../shell/notification-area';
import { appSettings } from '../shell/settings/settings.svelte';
import type { PlayerController } from './player-controller.svelte';
import { inOtherDialog, isTextBox } from './player-keys';

/** A key-down on the page's window; answers whether the player took it. */
export function playerKeyDown(player: PlayerController, event: KeyboardEvent, root: Element | null): boolean {
  // A key that a menu, popover, another dialog or a notification has handled is theirs.
  if (
    event.defaultPrevented ||
    isTextBox(event.target) ||
    inOtherDialog(event.target, root) ||
    keyForNotifications(event)
  )
    return false;
  const s = player.s;
  const { playback } = player;
  switch (event.key) {
    case ' ':
      event.preventDefault();
      if (!event.repeat) playback.beginHoldSource('space');
      return true;
    case 'k':
      event.preventDefault();
      playback.togglePlay();
      return true;
    case 'l':
      event.preventDefault();
      playback.skipBy(appSettings.skipAmount);
      return true;
    case 'j':
      event.preventDefault();
      playback.skipBy(-appSettings.skipAmount);
      return true;
    case 'm':
      event.preventDefault();
      s.muted = !s.muted;
      return true;
    case '>':
    case '.':
      event.preventDefault();
      playback.stepSpeed(1);
      return true;
    case '<':
    case ',':
      event.preventDefault();
      playback.stepSpeed(-1);
      return true;
    case 'Escape':
      if (s.speedMenuOpen) s.speedMenuOpen = false;
      else if (s.playerMode !== 'normal') player.backToNormal();
      else player.host.onClose();
      return true;
    default:
      return false;
  }
}

/** A key-up on the page's window: the end of a Space hold (a short press toggles play). */
export function playerKeyUp(player: PlayerController, event: KeyboardEvent): void {
  if (event.key !== ' ' || player.s.holdSource !== 'space') return;
  if (!player.playback.endHoldSource('space')) player.playback.togglePlay();
}

/** Pointer-up or pointer-cancel anywhere: ends a mouse hold and a scrub. */
export function playerPointerUp(player: PlayerController): void {
  const s = player.s;
  if (player.playback.endHoldSource('pointer')) {
    s.holdJustEnded = true;
    setTimeout(() => (s.holdJustEnded = false), 0);
  }
  if (s.scrubbing) {
    s.scrubbing = false;
    if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
  }
}

/** A pointer-down on the video area: the left button starts a hold, unless it closes the menu. */
export function videoPointerDown(player: PlayerController, event: PointerEvent): void {
  if (event.button !== 0 || player.s.menuWasOpen) return;
  player.playback.beginHoldSource('pointer');
}

/** A click on the video area toggles play, except the click that closed the menu or ended a hold. */
export function videoClick(player: PlayerController): void {
  const s = player.s;
  if (s.menuWasOpen) {
    s.menuWasOpen = false;
    return;
  }
  if (s.holdJustEnded) {
    s.holdJustEnded = false;
    return;
  }
  player.playback.togglePlay();
}

/** Registers the player's listeners on the window; answers the function that removes them. */
export function attachPlayerInput(player: PlayerController, root: () => Element | null): () => void {
  const keyDown = (event: KeyboardEvent) => void playerKeyDown(player, event, root());
  const keyUp = (event: KeyboardEvent) => playerKeyUp(player, event);
  const pointerDownFirst = () => (player.s.menuWasOpen = player.s.contextMenuOpen);
  const pointerUp = () => playerPointerUp(player);
  const blur = () => player.releaseAllInputs();
  const resize = () => player.syncVideoMargins();
  return listenOnWindow([
    ['keydown', keyDown],
    ['keyup', keyUp],
    ['pointerdown', pointerDownFirst, true],
    ['pointerup', pointerUp],
    ['pointercancel', pointerUp],
    ['blur', blur],
    ['resize', resize],
  ]);
}
