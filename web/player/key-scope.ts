// Which key presses the player's keyboard handlers may act on. They listen on
// the whole window, so a key typed into another dialog (the rename dialog, the
// settings), a menu or a text field would otherwise reach them: an arrow typed
// there must never reject, sort or move a clip. Only the player's own
// new-folder name box is a text box the player listens to.

import { keyForNotifications } from '../shell/notification-area';

/** The player's own elements. */
export interface PlayerKeyScope {
  /** The player's root. */
  root: () => Element | null;
  /** The "Actions" modal (drawn outside the root). */
  actions: () => Element | null;
  /** The new-folder name box, while it exists. */
  nameBox: () => Element | null;
}

const notTextInputs = new Set(['range', 'checkbox', 'radio', 'button', 'submit']);

/** An input element that takes text (any type but range, checkbox, radio, button and submit). */
export function isTextBox(target: EventTarget | null): target is HTMLInputElement {
  return target instanceof HTMLInputElement && !notTextInputs.has(target.type);
}

function isEditable(target: EventTarget | null): boolean {
  if (isTextBox(target)) return true;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  return target instanceof HTMLElement && target.isContentEditable;
}

const popupSelector = '[role="dialog"], [role="alertdialog"], [role="menu"]';

function isOwn(element: Element, scope: PlayerKeyScope): boolean {
  const root = scope.root();
  const actions = scope.actions();
  return (root?.contains(element) ?? false) || (actions?.contains(element) ?? false);
}

/** An open dialog or menu that is not the player's. */
function foreignPopupOpen(scope: PlayerKeyScope): boolean {
  for (const element of document.querySelectorAll(popupSelector)) {
    if (element.getAttribute('data-state') === 'closed' || (element as HTMLElement).hidden) continue;
    if (!isOwn(element, scope)) return true;
  }
  return false;
}

/**
 * True when a key press belongs to the player: not typed into another field,
 * dialog or menu, nor pressed on a notification's button.
 */
export function keyIsForPlayer(event: Event, scope: PlayerKeyScope): boolean {
  if (keyForNotifications(event)) return false;
  const target = event.target;
  const nameBox = scope.nameBox();
  if (nameBox !== null && target === nameBox) return true;
  if (isEditable(target)) return false;
  return !foreignPopupOpen(scope);
}
