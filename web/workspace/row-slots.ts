// Stable places for the rows a virtual list renders. A row that stays
// rendered keeps its place; a row coming into view takes the place of one that
// left, so the list hands that row's elements on instead of building new ones;
// a new place is made only when more rows are rendered than places are free,
// and it is the lowest one not in use.

/** Row index → place, for the rows rendered now, from the places of the rows rendered before. */
export function assignRowSlots(
  previous: ReadonlyMap<number, number>,
  rows: readonly number[],
): Map<number, number> {
  const next = new Map<number, number>();
  const taken = new Set<number>();
  for (const row of rows) {
    const slot = previous.get(row);
    if (slot === undefined) continue;
    next.set(row, slot);
    taken.add(slot);
  }
  const free = [...previous.values()].filter((slot) => !taken.has(slot)).sort((a, b) => a - b);
  let fresh = 0;
  for (const row of rows) {
    if (next.has(row)) continue;
    let slot = free.shift();
    if (slot === undefined) {
      while (taken.has(fresh)) fresh++;
      slot = fresh;
    }
    next.set(row, slot);
    taken.add(slot);
  }
  return next;
}

/** The places of a list's rows over time: each call answers the places of the rows rendered now, in their order. */
export function createRowPlacer(): (rows: readonly number[]) => number[] {
  let places = new Map<number, number>();
  return (rows) => {
    places = assignRowSlots(places, rows);
    return rows.map((row) => places.get(row) ?? 0);
  };
}

/**
 * The rows to render for the range `first`..`last` that the list asks for:
 * as many as last time when that is one more, so that the count does not go
 * up and down by one as a slow scroll crosses row edges (each drop would give
 * up a place and build its row again). The spare row goes after the range, or
 * before it at the end of the list.
 */
export function steadyRows(first: number, last: number, previousCount: number, total: number): number[] {
  const asked = last - first + 1;
  const wanted = Math.min(total, Math.max(asked, Math.min(previousCount, asked + 1)));
  let from = first;
  let to = last;
  while (to - from + 1 < wanted) {
    if (to + 1 < total) to++;
    else if (from > 0) from--;
    else break;
  }
  return Array.from({ length: to - from + 1 }, (_, i) => from + i);
}
