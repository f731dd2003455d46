// The table's sort: by name (locale-aware, numbers by value), duration or size.

export type SortKey = 'name' | 'duration' | 'size';

export interface TableSort {
  key: SortKey;
  desc: boolean;
}

export interface Sortable {
  name: string;
  duration: number | null;
  size: number | null;
}

// The web view's default locale; letter case and accents ignored, digit runs as numbers.
const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

/** A new list sorted by the key; equal elements keep their order in the input. */
export function sortVideos<T extends Sortable>(list: readonly T[], key: SortKey, desc: boolean): T[] {
  const factor = desc ? -1 : 1;
  const compare =
    key === 'name'
      ? (a: T, b: T) => collator.compare(a.name, b.name) * factor
      : (a: T, b: T) => {
          const x = a[key];
          const y = b[key];
          if (x === null && y === null) return 0;
          if (x === null) return 1; // nulls last in both directions
          if (y === null) return -1;
          return (x - y) * factor;
        };
  // Array.prototype.sort is stable.
  return [...list].sort(compare);
}

/** The next table sort after a click on a column: ascending, descending, none. */
export function cycleTableSort(current: TableSort | null, key: SortKey): TableSort | null {
  if (current === null || current.key !== key) return { key, desc: false };
  if (!current.desc) return { key, desc: true };
  return null;
}
