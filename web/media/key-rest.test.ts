import { afterEach, describe, expect, it, vi } from 'vitest';
import { createKeyRest, heldKeyMs, keyRestMs } from './key-rest';

afterEach(() => vi.useRealTimers());

describe('createKeyRest', () => {
  const setUp = () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    const target = new EventTarget();
    const rest = createKeyRest();
    const stop = rest.follow(target as Window);
    const key = (type: 'keydown' | 'keyup', code = 'ArrowDown') =>
      target.dispatchEvent(new KeyboardEvent(type, { code }));
    let rested = false;
    const waitForRest = () => {
      rested = false;
      void rest.untilRest().then(() => (rested = true));
    };
    return { target, stop, key, waitForRest, rested: () => rested };
  };

  it('waits keyRestMs after the last of keys pressed in quick succession, and not at all before any', async () => {
    const { key, waitForRest, rested } = setUp();
    waitForRest();
    await vi.advanceTimersByTimeAsync(0);
    expect(rested()).toBe(true);

    for (let press = 0; press < 10; press++) {
      key('keydown');
      if (press === 0) waitForRest();
      await vi.advanceTimersByTimeAsync(30);
      key('keyup');
      await vi.advanceTimersByTimeAsync(30);
    }
    await vi.advanceTimersByTimeAsync(keyRestMs - 31);
    expect(rested()).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(rested()).toBe(true);
  });

  it('waits while a key is held, through the pause before it repeats, until it is let go', async () => {
    const { key, waitForRest, rested } = setUp();
    key('keydown');
    waitForRest();
    // The pause before a held key repeats, then its repeats every 40 ms.
    await vi.advanceTimersByTimeAsync(600);
    for (let repeat = 0; repeat < 20; repeat++) {
      expect(rested()).toBe(false);
      key('keydown');
      await vi.advanceTimersByTimeAsync(40);
    }
    expect(rested()).toBe(false);
    key('keyup');
    await vi.advanceTimersByTimeAsync(keyRestMs);
    expect(rested()).toBe(true);
  });

  it('stops waiting for a held key whose release never came: after heldKeyMs, or once the window has lost the focus', async () => {
    const { target, key, waitForRest, rested } = setUp();
    key('keydown');
    waitForRest();
    await vi.advanceTimersByTimeAsync(heldKeyMs - 1);
    expect(rested()).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(rested()).toBe(true);

    key('keydown');
    target.dispatchEvent(new Event('blur'));
    waitForRest();
    await vi.advanceTimersByTimeAsync(keyRestMs);
    expect(rested()).toBe(true);
  });
});
