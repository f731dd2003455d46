import { describe, expect, it } from 'vitest';
import { walkInSlices } from './time-slices';

/** A clock that moves 1 ms at every look. */
function tickingClock() {
  let time = 0;
  return () => time++;
}

describe('walkInSlices', () => {
  it('visits every index once, in order, cutting the walk where the budget runs out', async () => {
    const visited: number[] = [];
    const slices: number[][] = [];
    let current: number[] = [];
    await walkInSlices(
      () => 300,
      (index) => {
        visited.push(index);
        current.push(index);
      },
      {
        // The clock is looked at every 64 items: two looks use up a 2 ms budget.
        budgetMs: 2,
        now: tickingClock(),
        sliceDone: () => {
          slices.push(current);
          current = [];
        },
      },
    );
    expect(visited).toEqual([...Array(300).keys()]);
    expect(slices.map((slice) => slice.length)).toEqual([128, 128, 44]);
  });

  it('hands the event loop back between slices, and reads the length anew for each slice', async () => {
    const list = Array.from({ length: 200 }, (_, i) => i);
    const seen: number[] = [];
    const walk = walkInSlices(
      () => list.length,
      (index) => seen.push(list[index]!),
      {
        budgetMs: 1,
        now: tickingClock(),
        sliceDone: () => {
          if (seen.length === 128) list.length = 150;
        },
      },
    );
    // Only the first slice ran before the caller got control back.
    expect(seen).toHaveLength(64);
    await walk;
    expect(seen).toEqual(list);
  });

  it('stops before a slice once asked to, and walks nothing in an empty list', async () => {
    const seen: number[] = [];
    let stopped = false;
    await walkInSlices(
      () => 500,
      (index) => seen.push(index),
      { budgetMs: 1, now: tickingClock(), stop: () => stopped, sliceDone: () => void (stopped = true) },
    );
    expect(seen).toHaveLength(64);

    let calls = 0;
    let done = 0;
    await walkInSlices(
      () => 0,
      () => calls++,
      { sliceDone: () => void done++ },
    );
    expect([calls, done]).toEqual([0, 1]);
  });
});
