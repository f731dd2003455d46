import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { runHoverPreview, type PreviewMedia } from './hover-preview';

class FakeMedia implements PreviewMedia {
  duration = 100;
  seeks: number[] = [];
  played = 0;
  released = false;
  private readonly listeners = new Map<string, Set<() => void>>();
  private time = 0;
  get currentTime() {
    return this.time;
  }
  set currentTime(value: number) {
    this.time = value;
    this.seeks.push(value);
  }
  play() {
    this.played++;
    return Promise.reject(new Error('refused'));
  }
  pause() {}
  load() {}
  removeAttribute(name: string) {
    if (name === 'src') this.released = true;
  }
  addEventListener(type: string, fn: () => void) {
    if (!this.listeners.has(type)) this.listeners.set(type, new Set());
    this.listeners.get(type)?.add(fn);
  }
  removeEventListener(type: string, fn: () => void) {
    this.listeners.get(type)?.delete(fn);
  }
  fire(type: string) {
    for (const fn of this.listeners.get(type) ?? []) fn();
  }
  listenerCount() {
    return [...this.listeners.values()].reduce((n, s) => n + s.size, 0);
  }
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('runHoverPreview', () => {
  it('"play" starts from the beginning once the metadata is there; a refused start is ignored', async () => {
    const media = new FakeMedia();
    runHoverPreview(media, 'play');
    expect(media.played).toBe(0);
    media.fire('loadedmetadata');
    expect(media.played).toBe(1);
    expect(media.seeks).toEqual([0]);
    media.fire('seeked');
    await vi.advanceTimersByTimeAsync(5000);
    expect(media.seeks).toEqual([0]);
  });

  it('"frame skip" shows 50, 15, 35, 65, 85, 50 % of the clip, each held 900 ms after its seek', () => {
    const media = new FakeMedia();
    runHoverPreview(media, 'frame skip');
    media.fire('loadedmetadata');
    expect(media.seeks).toEqual([50]);
    for (const expected of [15, 35, 65, 85, 50]) {
      media.fire('seeked');
      vi.advanceTimersByTime(899);
      expect(media.seeks.at(-1)).not.toBe(expected);
      vi.advanceTimersByTime(1);
      expect(media.seeks.at(-1)).toBe(expected);
    }
    expect(media.played).toBe(0);
  });

  it('releases the file and cancels the pending step when it stops', () => {
    const media = new FakeMedia();
    const stop = runHoverPreview(media, 'frame skip');
    media.fire('loadedmetadata');
    media.fire('seeked');
    stop();
    vi.advanceTimersByTime(2000);
    expect(media.seeks).toEqual([50]);
    expect(media.released).toBe(true);
    expect(media.listenerCount()).toBe(0);
  });
});
