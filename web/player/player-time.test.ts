import { describe, expect, it } from 'vitest';
import { estimateTime, formatPlayerTime, shownTimeFor } from './player-time';

describe('formatPlayerTime', () => {
  it.each([
    [0, '0:00'],
    [9.99, '0:09'],
    [30, '0:30'],
    [61, '1:01'],
    [599, '9:59'],
    [3599, '59:59'],
    [3600, '1:00:00'],
    [3725, '1:02:05'],
    [Number.NaN, '0:00'],
    [Number.POSITIVE_INFINITY, '0:00'],
  ])('%s s reads %s', (t, text) => {
    expect(formatPlayerTime(t)).toBe(text);
  });
});

describe('the shown time between reports', () => {
  it('runs at the playback speed from the last report', () => {
    expect(estimateTime({ value: 10, at: 1000 }, 1500, 1, 0)).toBeCloseTo(10.5);
    expect(estimateTime({ value: 10, at: 1000 }, 1500, 2, 0)).toBeCloseTo(11);
  });

  it('stops at the duration once one is known, and runs on while none is', () => {
    expect(estimateTime({ value: 9.9, at: 0 }, 1000, 1, 10)).toBe(10);
    expect(estimateTime({ value: 9.9, at: 0 }, 1000, 1, 0)).toBeCloseTo(10.9);
  });

  it('ignores an estimate 0.25 s or less behind, and follows one further behind or ahead', () => {
    expect(shownTimeFor(5, 4.9)).toBeNull();
    expect(shownTimeFor(5, 4.75)).toBeNull();
    expect(shownTimeFor(5, 4.7)).toBe(4.7);
    expect(shownTimeFor(5, 5.01)).toBe(5.01);
  });
});
