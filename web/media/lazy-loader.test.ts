// Timing of the lazy loader with fake timers and a hand-driven visibility observer.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createLazyLoader, type LazyLoader } from './lazy-loader';

class FakeObserver {
  static current: FakeObserver | null = null;
  readonly observed = new Set<Element>();
  constructor(
    readonly report: (entries: IntersectionObserverEntry[]) => void,
    readonly options: IntersectionObserverInit,
  ) {
    FakeObserver.current = this;
  }
  observe(el: Element) {
    this.observed.add(el);
  }
  unobserve(el: Element) {
    this.observed.delete(el);
  }
  disconnect() {
    this.observed.clear();
  }
}

function show(elements: Element[], ratio = 1) {
  FakeObserver.current?.report(
    elements.map((target) => ({ target, isIntersecting: ratio > 0, intersectionRatio: ratio }) as never),
  );
}
const hide = (elements: Element[]) => show(elements, 0);

let handed: string[];
let loader: LazyLoader<string>;
const els = new Map<string, Element>();
const el = (key: string) => {
  let e = els.get(key);
  if (!e) {
    e = document.createElement('div');
    els.set(key, e);
  }
  return e;
};
const keys = (n: number, from = 0) => Array.from({ length: n }, (_, i) => `k${from + i}`);

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal('IntersectionObserver', FakeObserver);
  handed = [];
  els.clear();
  loader = createLazyLoader<string>({ getKey: (k) => k, onVisible: (k) => handed.push(k) });
});
afterEach(() => {
  loader.dispose();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

/** Registers elements for the keys and makes them visible. */
function appear(list: string[]) {
  const handles = list.map((k) => loader.action(el(k), k));
  show(list.map(el));
  return handles;
}

describe('createLazyLoader', () => {
  it('hands an item over after 300 ms of uninterrupted visibility, and never for 299 ms', () => {
    appear(['a', 'b']);
    vi.advanceTimersByTime(299);
    hide([el('b')]);
    expect(handed).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(handed).toEqual(['a']);
    vi.advanceTimersByTime(1000);
    expect(handed).toEqual(['a']);
    expect(FakeObserver.current?.options).toMatchObject({ root: null, threshold: 0.01, rootMargin: '0px' });
  });

  it("counts what shows in a scrolling root's padding as in view", () => {
    const root = document.createElement('div');
    root.style.padding = '0px 8px 6px';
    loader.dispose();
    loader = createLazyLoader<string>({ getKey: (k) => k, onVisible: (k) => handed.push(k), root });
    appear(['a']);
    expect(FakeObserver.current?.options).toMatchObject({ root, rootMargin: '0px 8px 6px 8px' });
  });

  it('passes an element in view on to the item it shows next, which waits its own delay', () => {
    const [handle] = appear(['a']);
    vi.advanceTimersByTime(200);
    // The list hands the element on to item b; the observer reports nothing,
    // since the element never left the view.
    handle!.update('b');
    expect(loader.isVisible('a')).toBe(false);
    expect(loader.isVisible('b')).toBe(true);
    vi.advanceTimersByTime(299);
    expect(handed).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(handed).toEqual(['b']);
    // Handed on while out of view: nothing until it is seen.
    hide([el('a')]);
    handle!.update('c');
    vi.advanceTimersByTime(1000);
    expect(handed).toEqual(['b']);
    show([el('a')]);
    vi.advanceTimersByTime(300);
    expect(handed).toEqual(['b', 'c']);
  });

  it('counts an element below the threshold as not visible', () => {
    loader.action(el('a'), 'a');
    show([el('a')], 0.005);
    vi.advanceTimersByTime(500);
    expect(handed).toEqual([]);
  });

  it('cancels the wait of a card removed while its timer runs', () => {
    const [handle] = appear(['a']);
    vi.advanceTimersByTime(200);
    handle?.destroy();
    vi.advanceTimersByTime(500);
    expect(handed).toEqual([]);
    expect(FakeObserver.current?.observed.size).toBe(0);
  });

  it('queues items that become due while scrolling and hands them over at rest, in order', () => {
    loader.setScrolling(true);
    appear(['c']);
    vi.advanceTimersByTime(100);
    appear(['a', 'b']);
    vi.advanceTimersByTime(300);
    expect(handed).toEqual([]);
    hide([el('b')]); // left before the rest: dropped
    loader.setScrolling(false);
    loader.flushPending();
    expect(handed).toEqual(['c', 'a']);
  });

  it('hands twenty due items over as 8 at once, 8 after 16 ms and 4 after 32 ms', () => {
    loader.setScrolling(true);
    appear(keys(20));
    vi.advanceTimersByTime(300);
    loader.setScrolling(false);
    loader.flushPending();
    expect(handed).toEqual(keys(8));
    vi.advanceTimersByTime(15);
    expect(handed).toHaveLength(8);
    vi.advanceTimersByTime(1);
    expect(handed).toEqual(keys(16));
    vi.advanceTimersByTime(16);
    expect(handed).toEqual(keys(20));
  });

  it('drops the rest when scrolling resumes, and offers what is still visible at the next rest', () => {
    loader.setScrolling(true);
    appear(keys(20));
    vi.advanceTimersByTime(300);
    loader.setScrolling(false);
    loader.flushPending();
    vi.advanceTimersByTime(10);
    loader.setScrolling(true); // resumes within the first 16 ms
    vi.advanceTimersByTime(6);
    expect(handed).toEqual(keys(16)); // the second batch still goes
    vi.advanceTimersByTime(1000);
    expect(handed).toEqual(keys(16)); // the last four are not handed over while scrolling
    hide([el('k19')]); // one of them scrolls away meanwhile
    loader.setScrolling(false);
    loader.flushPending();
    expect(handed).toEqual([...keys(16), 'k16', 'k17', 'k18']);
  });

  it('keeps a key visible while any of its elements is', () => {
    const first = loader.action(el('a'), 'a');
    const second = document.createElement('div');
    loader.action(second, 'a');
    expect(loader.isVisible('a')).toBe(false);
    show([el('a'), second]);
    first.destroy(); // the old element goes after the new one appeared
    expect(loader.isVisible('a')).toBe(true);
    vi.advanceTimersByTime(300);
    expect(handed).toEqual(['a']);
    hide([second]);
    expect(loader.isVisible('a')).toBe(false);
  });

  it('hands over the latest version of an updated item, without restarting its wait', () => {
    const versions: string[] = [];
    const byKey = createLazyLoader<{ key: string; version: number }>({
      getKey: (item) => item.key,
      onVisible: (item) => versions.push(`${item.key}${item.version}`),
    });
    const waiting = byKey.action(el('a'), { key: 'a', version: 1 });
    show([el('a')]);
    vi.advanceTimersByTime(200);
    waiting.update({ key: 'a', version: 2 });
    vi.advanceTimersByTime(100);
    expect(versions).toEqual(['a2']);

    byKey.setScrolling(true);
    const queued = byKey.action(el('b'), { key: 'b', version: 1 });
    show([el('b')]);
    vi.advanceTimersByTime(300);
    queued.update({ key: 'b', version: 2 });
    byKey.setScrolling(false);
    byKey.flushPending();
    expect(versions).toEqual(['a2', 'b2']);
    byKey.dispose();
  });
});
