import { describe, expect, it } from 'vitest';
import { clampIndex, listKeyAction, type ListKeyAction, type ViewMode } from './list-keys';

// 23 clips in a grid of 5 columns: rows 0-4, 5-9, …, 20-22.
const grid = (selected: number) => ({ view: 'grid' as ViewMode, selected, count: 23, columns: 5 });
const table = (selected: number) => ({ view: 'table' as ViewMode, selected, count: 23, columns: 5 });

/** The index the key finally selects (as `selectVideoAt` clamps it), or the action itself. */
function outcome(key: string, ctx: ReturnType<typeof grid>): number | ListKeyAction | null {
  const action = listKeyAction(key, ctx);
  if (action?.kind === 'select') return clampIndex(action.index, ctx.count);
  return action;
}

describe('list keys', () => {
  it.each<[string, ReturnType<typeof grid>, number | ListKeyAction | null]>([
    // grid without a selection: every arrow selects the first clip
    ['ArrowRight', grid(-1), 0],
    ['ArrowLeft', grid(-1), 0],
    ['ArrowDown', grid(-1), 0],
    ['ArrowUp', grid(-1), 0],
    // grid moves
    ['ArrowRight', grid(7), 8],
    ['ArrowLeft', grid(7), 6],
    ['ArrowDown', grid(7), 12],
    ['ArrowUp', grid(7), 2],
    ['ArrowUp', grid(3), 0], // top row: the first clip
    ['ArrowDown', grid(19), 22], // into the short last row: the last clip
    ['ArrowDown', grid(21), 22], // last row: the last clip
    ['ArrowRight', grid(22), 22],
    ['ArrowLeft', grid(0), 0],
    ['Home', grid(12), 0],
    ['End', grid(-1), 22],
    // table: left and right are not handled; up and down move by one row
    ['ArrowRight', table(4), null],
    ['ArrowLeft', table(4), null],
    ['ArrowDown', table(4), 5],
    ['ArrowUp', table(4), 3],
    ['ArrowDown', table(-1), 0],
    ['End', table(0), 22],
    // Enter, Space, Escape
    ['Enter', grid(4), { kind: 'open' }],
    ['Enter', grid(-1), { kind: 'none' }],
    ['Enter', table(-1), { kind: 'none' }],
    [' ', grid(4), { kind: 'none' }],
    ['Escape', table(-1), { kind: 'clear' }],
    // keys the list leaves alone
    ['a', grid(4), null],
    ['Tab', grid(4), null],
    ['PageDown', grid(4), null],
  ])('%s with %j', (key, ctx, expected) => {
    expect(outcome(key, ctx)).toEqual(expected);
  });

  it('selects nothing in an empty list', () => {
    const empty = { view: 'grid' as ViewMode, selected: -1, count: 0, columns: 4 };
    expect(outcome('ArrowDown', empty)).toBeNull();
    expect(outcome('End', empty)).toBeNull();
  });
});
