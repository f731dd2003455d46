// Tells the folder view which clips have really come into view: an item is
// handed to `onVisible` once its element has stayed visible for `visibleDelay`
// ms; items that become due while the list scrolls wait for the list to rest
// and are then handed over in small batches.

export interface LazyLoaderOptions<T> {
  getKey: (item: T) => string;
  onVisible: (item: T) => void;
  /** Milliseconds an element must stay visible. */
  visibleDelay?: number;
  /** Share of an element that must be inside the root to count as visible. */
  threshold?: number;
  /** The scrolling element; none means the window's viewport. */
  root?: Element | null;
}

export interface LazyHandle<T> {
  /** The element now shows this item: a new version of its item (handed over from now on), or another item. */
  update(item: T): void;
  destroy(): void;
}

export interface LazyLoader<T> {
  /** Starts watching an element that shows the item. */
  action(element: Element, item: T): LazyHandle<T>;
  /** Whether the list is scrolling now. */
  setScrolling(flag: boolean): void;
  /** Hands the queued items over: `batch` at a time, every `interval` ms. */
  flushPending(batch?: number, interval?: number): void;
  /** Whether an element showing the key's item is in view now. */
  isVisible(key: string): boolean;
  /** Stops every timer and the observer. */
  dispose(): void;
}

interface Watched<T> {
  item: T;
  key: string;
  visible: boolean;
}

/**
 * The root's padding as the observer's margin: the web view measures against
 * the root's content box, but what scrolls under its padding is on screen
 * too (a list's last row showing only in its bottom padding).
 */
function paddingMargin(root: Element): string {
  const style = getComputedStyle(root);
  const sides = [style.paddingTop, style.paddingRight, style.paddingBottom, style.paddingLeft];
  return sides.map((side) => side || '0px').join(' ');
}

export function createLazyLoader<T>(options: LazyLoaderOptions<T>): LazyLoader<T> {
  const { getKey, onVisible, visibleDelay = 300, threshold = 0.01, root = null } = options;
  const watched = new WeakMap<Element, Watched<T>>();
  // Visible elements per key: a key stays visible while any element showing it is.
  const visible = new Map<string, number>();
  const timers = new Map<string, ReturnType<typeof setTimeout>>();
  // Items that became due while scrolling, in the order they did; a key keeps its first place.
  const queue = new Map<string, T>();
  let scrolling = false;
  let flushTimer: ReturnType<typeof setTimeout> | null = null;
  let observer: IntersectionObserver | null = null;

  const cancelTimer = (key: string) => {
    const timer = timers.get(key);
    if (timer !== undefined) clearTimeout(timer);
    timers.delete(key);
  };

  const becameVisible = (entry: Watched<T>) => {
    const count = visible.get(entry.key) ?? 0;
    visible.set(entry.key, count + 1);
    if (count > 0) return; // already visible through another element; its wait goes on
    const key = entry.key;
    timers.set(
      key,
      setTimeout(() => {
        timers.delete(key);
        if (!visible.has(key)) return;
        if (scrolling) {
          if (!queue.has(key)) queue.set(key, entry.item);
        } else {
          onVisible(entry.item);
        }
      }, visibleDelay),
    );
  };

  const becameInvisible = (key: string) => {
    const count = (visible.get(key) ?? 0) - 1;
    if (count > 0) {
      visible.set(key, count);
      return;
    }
    visible.delete(key);
    queue.delete(key);
    cancelTimer(key);
  };

  const report = (entries: IntersectionObserverEntry[]) => {
    for (const e of entries) {
      const entry = watched.get(e.target);
      if (!entry) continue;
      const now = e.isIntersecting && e.intersectionRatio >= threshold;
      if (now === entry.visible) continue;
      entry.visible = now;
      if (now) becameVisible(entry);
      else becameInvisible(entry.key);
    }
  };

  const step = (batch: number, interval: number) => {
    flushTimer = null;
    let handed = 0;
    for (const [key, item] of queue) {
      if (handed >= batch) break;
      queue.delete(key);
      if (!visible.has(key)) continue;
      onVisible(item);
      handed++;
    }
    // Once the list scrolls again the rest waits in the queue: it is handed over at
    // the next rest if still visible then, and dropped as soon as it leaves the view.
    if (queue.size > 0 && !scrolling) flushTimer = setTimeout(() => step(batch, interval), interval);
  };

  return {
    action(element, item) {
      observer ??= new IntersectionObserver(report, {
        root,
        threshold,
        rootMargin: root ? paddingMargin(root) : '0px',
      });
      const entry: Watched<T> = { item, key: getKey(item), visible: false };
      watched.set(element, entry);
      observer.observe(element);
      let destroyed = false;
      return {
        update(item) {
          const key = getKey(item);
          if (key !== entry.key && !destroyed) {
            // The element now shows another item (a list handing its
            // elements on as it scrolls): its visibility passes to that item,
            // which waits its own delay. The observer reports no change for
            // an element that stays in view.
            const wasVisible = entry.visible;
            if (wasVisible) becameInvisible(entry.key);
            entry.key = key;
            entry.item = item;
            if (wasVisible) becameVisible(entry);
            return;
          }
          entry.item = item;
          if (queue.has(entry.key)) queue.set(entry.key, item);
        },
        destroy() {
          if (destroyed) return;
          destroyed = true;
          if (entry.visible) becameInvisible(entry.key);
          entry.visible = false;
          observer?.unobserve(element);
          watched.delete(element);
        },
      };
    },
    setScrolling(flag) {
      scrolling = flag;
    },
    flushPending(batch = 8, interval = 16) {
      if (flushTimer !== null) clearTimeout(flushTimer);
      step(batch, interval);
    },
    isVisible(key) {
      return visible.has(key);
    },
    dispose() {
      observer?.disconnect();
      observer = null;
      for (const timer of timers.values()) clearTimeout(timer);
      timers.clear();
      if (flushTimer !== null) clearTimeout(flushTimer);
      flushTimer = null;
      queue.clear();
      visible.clear();
    },
  };
}
