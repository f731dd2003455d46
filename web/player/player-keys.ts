// Which key presses the player's keyboard handlers take.

const NOT_TEXT_INPUT_TYPES = new Set(['range', 'checkbox', 'radio', 'button', 'submit']);

/** The key went to a box the user types in. */
export function isTextBox(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLInputElement) return !NOT_TEXT_INPUT_TYPES.has(target.type);
  return target instanceof HTMLTextAreaElement || target.isContentEditable;
}

/**
 * The key belongs to another dialog over the page (settings, help, rename):
 * its target sits in a dialog that is not the player's own (the player marks
 * the dialogs it opens with `data-player-dialog`).
 */
export function inOtherDialog(target: EventTarget | null, player: Element | null): boolean {
  if (!(target instanceof Element)) return false;
  const dialog = target.closest('[role="dialog"], [role="alertdialog"]');
  if (dialog === null || dialog === player || dialog.hasAttribute('data-player-dialog')) return false;
  return !(player?.contains(dialog) ?? false);
}
