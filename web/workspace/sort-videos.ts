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

const collatorOptions: Intl.CollatorOptions = { numeric: true, sensitivity: 'base' };

/**
 * The comparison of names in a locale (the web view's default when none is
 * given): letter case and accents ignored, digit runs as numbers. A system
 * in the "C" locale gives the web view US English in its POSIX variant, whose
 * collation is code-point order (every capital before every small letter,
 * Beach and beach never equal); names are then compared as in plain US English.
 */
export function nameCollator(locale?: string): Intl.Collator {
  const collator = new Intl.Collator(locale, collatorOptions);
  const posix = /-u(?:-[a-z0-9]+)*-va-posix(?:-|$)/i.test(collator.resolvedOptions().locale);
  return posix ? new Intl.Collator('en-US', collatorOptions) : collator;
}

const collator = nameCollator();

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
