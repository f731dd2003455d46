// The pointer's leave from the notification area, told to the area when the
// element it left from was taken out from under it.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { watchNotificationLeave } from './notification-leave';

describe('watchNotificationLeave', () => {
  let stop: () => void;
  let list: HTMLOListElement;
  let outside: HTMLDivElement;
  let leaves: { x: number; y: number }[];

  const move = (target: Element, x = 5, y = 700) =>
    target.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: x, clientY: y }));

  beforeEach(() => {
    document.body.innerHTML =
      '<div id="outside"></div><ol data-sonner-toaster><li data-sonner-toast><button>Undo</button></li></ol>';
    list = document.querySelector('ol')!;
    outside = document.querySelector('#outside')!;
    leaves = [];
    list.addEventListener('mouseleave', (e) => leaves.push({ x: e.clientX, y: e.clientY }));
    stop = watchNotificationLeave(document);
  });

  afterEach(() => {
    stop();
    document.body.innerHTML = '';
  });

  it('tells the area once that the pointer left, after the button under it was removed', () => {
    const button = list.querySelector('button')!;
    move(button, 900, 80);
    button.closest('li')!.remove();
    move(outside, 5, 700);
    move(outside, 6, 700);
    expect(leaves).toEqual([{ x: 5, y: 700 }]);
  });

  it('tells nothing for moves that never were on the area, or stay on it', () => {
    move(outside);
    move(list, 900, 80);
    move(list.querySelector('li')!, 900, 90);
    expect(leaves).toEqual([]);
  });

  it('stops watching', () => {
    move(list, 900, 80);
    stop();
    move(outside);
    expect(leaves).toEqual([]);
  });
});
