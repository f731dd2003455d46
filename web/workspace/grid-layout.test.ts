import { describe, expect, it } from 'vitest';
import { gridColumns, gridGeometry, rowsToIndexes } from './grid-layout';

describe('gridColumns', () => {
  it.each([
    [0, 2],
    [639, 2],
    [640, 3],
    [767, 3],
    [768, 4],
    [1023, 4],
    [1024, 5],
    [3840, 5],
  ])('%i px gives %i columns', (width, columns) => {
    expect(gridColumns(width)).toBe(columns);
  });
});

describe('gridGeometry', () => {
  it.each([
    // width, columns, count → card width, card height, row size, rows
    [1016, 5, 11, 200, 200 * (9 / 16) + 44, 200 * (9 / 16) + 48, 3],
    [0, 5, 10, -3.2, 220, 224, 2],
    [0, 0, 10, 0, 220, 224, 0],
    [400, 2, 0, 198, 198 * (9 / 16) + 44, 198 * (9 / 16) + 48, 0],
  ])('%i px, %i columns, %i clips', (width, columns, count, cardWidth, cardHeight, rowSize, rows) => {
    const g = gridGeometry(width, columns, count);
    expect(g.cardWidth).toBeCloseTo(cardWidth);
    expect(g.cardHeight).toBeCloseTo(cardHeight);
    expect(g.rowSize).toBeCloseTo(rowSize);
    expect(g.rows).toBe(rows);
  });
});

describe('rowsToIndexes', () => {
  it.each<[number, number, number, number, number, [number, number]]>([
    [10, 12, 6, 5, 1000, [20, 95]],
    [0, 3, 20, 5, 1000, [0, 120]],
    [190, 199, 20, 5, 998, [850, 998]],
    [0, 0, 6, 4, 0, [0, 0]],
  ])('rows %i…%i ±%i in %i columns of %i clips', (first, last, around, columns, count, expected) => {
    expect(rowsToIndexes(first, last, around, columns, count)).toEqual(expected);
  });
});
