// Which script focus asks the web view for the focus ring.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ringScriptFocusAfterKeys } from './keyboard-focus-rings';

describe('ringScriptFocusAfterKeys', () => {
  const original = HTMLElement.prototype.focus;
  let focus: ReturnType<typeof vi.fn>;
  let stop: () => void;
  let button: HTMLButtonElement;

  beforeEach(() => {
    focus = vi.fn();
    HTMLElement.prototype.focus = focus as unknown as HTMLElement['focus'];
    stop = ringScriptFocusAfterKeys(window);
    document.body.innerHTML = '<button>Add new</button>';
    button = document.querySelector('button')!;
  });

  afterEach(() => {
    stop();
    HTMLElement.prototype.focus = original;
    document.body.innerHTML = '';
  });

  const key = (key: string) => button.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
  const pointer = (type: string) => button.dispatchEvent(new MouseEvent(type, { bubbles: true }));
  const inputs: Record<string, () => void> = {
    nothing: () => {},
    Escape: () => key('Escape'),
    Tab: () => key('Tab'),
    'Escape, then a pointer press': () => {
      key('Escape');
      pointer('pointerdown');
    },
    'a mouse press': () => pointer('mousedown'),
    'a pointer press, then Enter': () => {
      pointer('pointerdown');
      key('Enter');
    },
    'a pointer press, then Shift alone': () => {
      pointer('pointerdown');
      key('Shift');
    },
    'Escape, then Control alone': () => {
      key('Escape');
      key('Control');
    },
  };

  it.each([
    { last: 'nothing', asked: undefined, ring: undefined },
    { last: 'Escape', asked: undefined, ring: true },
    { last: 'Tab', asked: undefined, ring: true },
    { last: 'Escape, then a pointer press', asked: undefined, ring: undefined },
    { last: 'a mouse press', asked: undefined, ring: undefined },
    { last: 'a pointer press, then Enter', asked: undefined, ring: true },
    { last: 'a pointer press, then Shift alone', asked: undefined, ring: undefined },
    { last: 'Escape, then Control alone', asked: undefined, ring: true },
    { last: 'Escape', asked: false, ring: false },
    { last: 'a mouse press', asked: true, ring: true },
  ])('after $last, a focus asking $asked asks for the ring: $ring', ({ last, asked, ring }) => {
    inputs[last]!();
    button.focus({
      preventScroll: true,
      ...(asked === undefined ? {} : { focusVisible: asked }),
    } as FocusOptions);
    expect(focus).toHaveBeenCalledOnce();
    expect(focus.mock.contexts[0]).toBe(button);
    const options = focus.mock.calls[0]![0] as FocusOptions & { focusVisible?: boolean };
    expect(options.preventScroll).toBe(true);
    expect(options.focusVisible).toBe(ring);
  });

  it('leaves focus as it was once stopped', () => {
    stop();
    expect(HTMLElement.prototype.focus).toBe(focus);
    stop = () => {};
  });
});
