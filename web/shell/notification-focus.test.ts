// Where the keyboard focus goes when a notification's button is pressed.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { keepFocusOffNotifications } from './notification-focus';

describe('keepFocusOffNotifications', () => {
  let stop: () => void;
  let list: HTMLElement;
  let undo: HTMLButtonElement;

  /** The button's action, as the notification area runs it: the notification goes unless told to stay. */
  const action = (stay: boolean) =>
    undo.addEventListener('click', (event) => {
      if (stay) event.preventDefault();
      else undo.closest('li')!.remove();
    });

  beforeEach(() => {
    document.body.innerHTML =
      '<div id="list" tabindex="0"></div><ol data-sonner-toaster tabindex="-1"><li data-sonner-toast><button>Undo</button></li></ol>';
    list = document.querySelector('#list')!;
    undo = document.querySelector('button')!;
    stop = keepFocusOffNotifications(document);
  });

  afterEach(() => {
    stop();
    document.body.innerHTML = '';
  });

  it.each([
    { case: 'the notification goes', stay: false, from: 'list', focused: 'list' },
    { case: 'the notification stays', stay: true, from: 'list', focused: 'undo' },
    { case: 'the keyboard came from nowhere', stay: false, from: 'nowhere', focused: 'body' },
  ])('hands the focus back after Enter on Undo when $case', ({ stay, from, focused }) => {
    action(stay);
    if (from === 'list') list.focus();
    undo.focus();
    undo.click();
    const expected = { list, undo, body: document.body }[focused];
    expect(document.activeElement).toBe(expected);
  });

  it('hands the focus back on Escape in the notifications, with the notification kept', () => {
    list.focus();
    undo.focus();
    const escape = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    undo.dispatchEvent(escape);
    expect(document.activeElement).toBe(list);
    expect(undo.isConnected).toBe(true);
    // Escape elsewhere changes nothing.
    list.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(document.activeElement).toBe(list);
  });

  it('forgets where the focus came from once it has been handed back', () => {
    action(false);
    list.focus();
    undo.focus();
    undo.click();
    // A second visit from nowhere (the body) leaves the focus where the page puts it.
    const again = document.createElement('li');
    again.innerHTML = '<button>Undo</button>';
    document.querySelector('ol')!.append(again);
    (document.activeElement as HTMLElement).blur();
    const second = again.querySelector('button')!;
    second.addEventListener('click', () => again.remove());
    second.focus();
    second.click();
    expect(document.activeElement).toBe(document.body);
  });

  it('keeps the focus where it was when a button is pressed with the pointer', () => {
    list.focus();
    const press = new MouseEvent('mousedown', { bubbles: true, cancelable: true });
    undo.dispatchEvent(press);
    expect(press.defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(list);
  });
});
