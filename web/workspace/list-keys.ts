// What a key press on the clip list does, in the grid and in the table.

export type ViewMode = 'grid' | 'table';

export type ListKeyAction =
  { kind: 'select'; index: number } | { kind: 'open' } | { kind: 'clear' } | { kind: 'none' };

export interface ListKeyContext {
  view: ViewMode;
  /** Index of the selected clip in the shown list, or -1. */
  selected: number;
  /** Number of shown clips. */
  count: number;
  /** Columns of the grid. */
  columns: number;
}

/**
 * The action for a key, or null when the list does not handle it (its default
 * behaviour then stays). Every handled key has its default prevented, also
 * when its action changes nothing. Select indexes are not clamped here.
 */
export function listKeyAction(key: string, ctx: ListKeyContext): ListKeyAction | null {
  const { view, selected, count } = ctx;
  const step = view === 'grid' ? ctx.columns : 1;
  const move = (by: number): ListKeyAction => ({ kind: 'select', index: selected < 0 ? 0 : selected + by });
  switch (key) {
    case ' ':
      return { kind: 'none' };
    case 'ArrowRight':
      return view === 'grid' ? move(1) : null;
    case 'ArrowLeft':
      return view === 'grid' ? move(-1) : null;
    case 'ArrowDown':
      return move(step);
    case 'ArrowUp':
      return move(-step);
    case 'Home':
      return { kind: 'select', index: 0 };
    case 'End':
      return { kind: 'select', index: count - 1 };
    case 'Enter':
      return selected >= 0 ? { kind: 'open' } : { kind: 'none' };
    case 'Escape':
      return { kind: 'clear' };
    default:
      return null;
  }
}

/** An index clamped into a list of `count` clips, or null for an empty list. */
export function clampIndex(index: number, count: number): number | null {
  if (count <= 0) return null;
  return Math.min(Math.max(index, 0), count - 1);
}
