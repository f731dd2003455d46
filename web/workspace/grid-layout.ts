// The grid's geometry: columns from the window's width, card and row sizes
// from the grid's own width.

/** Gap between columns and between rows, in pixels. */
export const GRID_GAP = 4;
/** A card's height beyond its 16:9 thumbnail (title lines and padding). */
export const CARD_EXTRA_HEIGHT = 44;
/** The whole card's height while the grid's width is not known yet. */
export const CARD_FALLBACK_HEIGHT = 220;
export const GRID_OVERSCAN = 3;

/** Columns of the grid for the window's inner width. */
export function gridColumns(width: number): number {
  if (width >= 1024) return 5;
  if (width >= 768) return 4;
  if (width >= 640) return 3;
  return 2;
}

export interface GridGeometry {
  cardWidth: number;
  cardHeight: number;
  rowSize: number;
  rows: number;
}

export function gridGeometry(gridWidth: number, columns: number, count: number): GridGeometry {
  const cardWidth = columns > 0 ? (gridWidth - (columns - 1) * GRID_GAP) / columns : 0;
  const cardHeight = cardWidth > 0 ? (cardWidth * 9) / 16 + CARD_EXTRA_HEIGHT : CARD_FALLBACK_HEIGHT;
  return {
    cardWidth,
    cardHeight,
    rowSize: cardHeight + GRID_GAP,
    rows: columns > 0 ? Math.ceil(count / columns) : 0,
  };
}

/** The range [start, end) of list indexes held by the rows first…last, widened by `around` rows. */
export function rowsToIndexes(
  first: number,
  last: number,
  around: number,
  columns: number,
  count: number,
): [number, number] {
  const start = Math.max(0, first - around) * columns;
  const end = Math.min(count, (last + around + 1) * columns);
  return [Math.min(start, end), end];
}
