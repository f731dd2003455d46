import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DebouncedSearch } from './search.svelte';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('DebouncedSearch', () => {
  it('applies the trimmed, lower-cased text 120 ms after the last change', () => {
    const search = new DebouncedSearch();
    search.setText(' Be');
    vi.advanceTimersByTime(100);
    search.setText(' Beach ');
    vi.advanceTimersByTime(119);
    expect(search.applied).toBe('');
    vi.advanceTimersByTime(1);
    expect(search.applied).toBe('beach');
    expect(search.text).toBe(' Beach ');
  });

  it('applies at once on demand and cancels the pending pause', () => {
    const search = new DebouncedSearch();
    search.setText('Day');
    search.applyNow();
    expect(search.applied).toBe('day');
    search.setText('Night');
    search.clear();
    vi.advanceTimersByTime(500);
    expect(search.text).toBe('');
    expect(search.applied).toBe('');
  });
});
