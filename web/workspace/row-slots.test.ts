import { describe, expect, it } from 'vitest';
import { assignRowSlots, createRowPlacer, steadyRows } from './row-slots';

const range = (first: number, last: number) => Array.from({ length: last - first + 1 }, (_, i) => first + i);
const slotsOf = (map: Map<number, number>, rows: number[]) => rows.map((row) => map.get(row));

describe('assignRowSlots', () => {
  it('gives a new list places 0 to n-1 in order', () => {
    expect(slotsOf(assignRowSlots(new Map(), range(10, 13)), range(10, 13))).toEqual([0, 1, 2, 3]);
  });

  it.each([
    { name: 'one row down', from: [10, 13], to: [11, 14], reused: 4 },
    { name: 'one row up', from: [10, 13], to: [9, 12], reused: 4 },
    { name: 'one more row rendered', from: [10, 13], to: [10, 14], reused: 4 },
    { name: 'one row fewer', from: [10, 14], to: [11, 14], reused: 4 },
    { name: 'a jump far away', from: [10, 13], to: [500, 503], reused: 4 },
    { name: 'a jump that grows the list', from: [10, 13], to: [500, 505], reused: 4 },
  ])(
    '$name: rows that stay keep their places, the others take freed places first',
    ({ from, to, reused }) => {
      const before = assignRowSlots(new Map(), range(from[0]!, from[1]!));
      const rows = range(to[0]!, to[1]!);
      const after = assignRowSlots(before, rows);
      const slots = slotsOf(after, rows);
      // Every rendered row has its own place.
      expect(new Set(slots).size).toBe(rows.length);
      for (const row of rows) if (before.has(row)) expect(after.get(row)).toBe(before.get(row));
      const oldSlots = new Set(before.values());
      expect(slots.filter((slot) => oldSlots.has(slot!)).length).toBe(Math.min(reused, rows.length));
    },
  );

  it('keeps the places stable while the rendered count goes back and forth', () => {
    let slots = assignRowSlots(new Map(), range(0, 12));
    for (let first = 1; first < 40; first++) {
      const last = first + (first % 2 === 0 ? 12 : 13);
      slots = assignRowSlots(slots, range(first, last));
      expect(Math.max(...slots.values())).toBeLessThanOrEqual(13);
    }
  });
});

describe('createRowPlacer', () => {
  it('answers the places in the order of the rows, carried from one call to the next', () => {
    const place = createRowPlacer();
    expect(place([4, 5, 6])).toEqual([0, 1, 2]);
    // Row 4 leaves and row 7 comes: 7 takes 4's place, 5 and 6 keep theirs.
    expect(place([5, 6, 7])).toEqual([1, 2, 0]);
  });
});

describe('steadyRows', () => {
  it.each([
    { name: 'a first range', first: 0, last: 9, previous: 0, total: 100, rows: [0, 9] },
    {
      name: 'one fewer asked: a spare row after',
      first: 5,
      last: 14,
      previous: 11,
      total: 100,
      rows: [5, 15],
    },
    { name: 'the same count', first: 5, last: 15, previous: 11, total: 100, rows: [5, 15] },
    { name: 'two fewer asked: only one spare', first: 5, last: 13, previous: 11, total: 100, rows: [5, 14] },
    { name: 'more asked', first: 5, last: 17, previous: 11, total: 100, rows: [5, 17] },
    {
      name: 'at the end: the spare row before',
      first: 90,
      last: 99,
      previous: 11,
      total: 100,
      rows: [89, 99],
    },
    { name: 'a list shorter than asked', first: 0, last: 2, previous: 11, total: 3, rows: [0, 2] },
  ])('$name', ({ first, last, previous, total, rows }) => {
    expect(steadyRows(first, last, previous, total)).toEqual(range(rows[0]!, rows[1]!));
  });
});
