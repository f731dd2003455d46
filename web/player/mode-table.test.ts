import { describe, expect, it } from 'vitest';
import {
  actionDisplayOf,
  actionItemsFor,
  hintsFor,
  machineStep,
  type ActionDisplay,
  type KeyPhase,
  type MachineAction,
  type MachineView,
} from './mode-table';
import type { PlayerMode } from './player-state';

const keys = ['/Keep', '/Best/2024', 'file:///mnt/archive'];

function view(mode: PlayerMode, over: Partial<MachineView> = {}): MachineView {
  return { mode, cursor: 0, keys, shift: false, selection: 0, ...over };
}

type Row = [
  from: PlayerMode,
  key: string,
  phase: KeyPhase,
  display: ActionDisplay,
  over: Partial<MachineView>,
  to: PlayerMode,
  actions: MachineAction[],
];

// (mode, key, press or hold, display) → (mode, actions). `over` sets the cursor,
// the selection, Shift or the destinations where a case needs them.
const rows: Row[] = [
  // Normal mode: both displays drive playback with the arrows.
  ['normal', 'ArrowUp', 'press', 'keys', {}, 'up', ['pause']],
  ['normal', 'ArrowUp', 'press', 'list', {}, 'up', ['pause']],
  ['normal', 'ArrowDown', 'press', 'keys', {}, 'down', ['pause']],
  ['normal', 'ArrowDown', 'press', 'list', {}, 'down', ['pause']],
  ['normal', 'ArrowLeft', 'press', 'keys', {}, 'normal', ['rewind']],
  ['normal', 'ArrowRight', 'press', 'keys', {}, 'normal', ['startFastForward']],
  ['normal', 'ArrowRight', 'press', 'list', { shift: true }, 'normal', ['skipForward']],
  ['normal', 'ArrowRight', 'release', 'keys', {}, 'normal', ['stopFastForward']],
  ['normal', 'ArrowDown', 'hold', 'keys', {}, 'normal', []],
  ['normal', 'Enter', 'press', 'list', {}, 'normal', []],
  // Up mode, keys display.
  ['up', 'ArrowUp', 'press', 'keys', {}, 'folders', []],
  ['up', 'ArrowDown', 'press', 'keys', {}, 'normal', ['pause']],
  ['up', 'ArrowLeft', 'press', 'keys', {}, 'up', ['renameFromPlayer']],
  ['up', 'ArrowRight', 'press', 'keys', {}, 'up', []],
  ['up', 'ArrowRight', 'hold', 'keys', {}, 'up', ['sendToEditor']],
  ['up', 'ArrowRight', 'click', 'keys', {}, 'up', ['sendToEditor']],
  // Down mode, keys display: only a completed hold rejects.
  ['down', 'ArrowUp', 'press', 'keys', {}, 'normal', ['pause']],
  ['down', 'ArrowDown', 'press', 'keys', {}, 'down', []],
  ['down', 'ArrowDown', 'release', 'keys', {}, 'down', []],
  ['down', 'ArrowDown', 'hold', 'keys', {}, 'normal', ['rejectFromPlayer']],
  ['down', 'ArrowDown', 'click', 'keys', {}, 'normal', ['rejectFromPlayer']],
  ['down', 'ArrowLeft', 'press', 'keys', {}, 'down', []],
  ['down', 'ArrowRight', 'press', 'keys', {}, 'down', []],
  // Folders mode, keys display.
  ['folders', 'ArrowUp', 'press', 'keys', { cursor: 1 }, 'folders', ['sortIntoDestination']],
  ['folders', 'ArrowUp', 'press', 'keys', { cursor: -1 }, 'newFolder', []],
  ['folders', 'ArrowUp', 'press', 'keys', { keys: [], cursor: 0 }, 'folders', ['sortIntoDestination']],
  ['folders', 'ArrowDown', 'press', 'keys', {}, 'up', []],
  ['folders', 'ArrowLeft', 'press', 'keys', {}, 'folders', []],
  ['folders', 'ArrowRight', 'press', 'keys', {}, 'folders', []],
  // New-folder mode, keys display.
  ['newFolder', 'ArrowUp', 'press', 'keys', {}, 'newFolder', ['createDestinationFromPlayer']],
  ['newFolder', 'ArrowUp', 'click', 'keys', {}, 'newFolder', ['createDestinationFromPlayer']],
  ['newFolder', 'ArrowDown', 'press', 'keys', {}, 'folders', []],
  ['newFolder', 'ArrowLeft', 'press', 'keys', {}, 'newFolder', []],
  // The list display: Right, Enter and Space run the selected item, Left steps back.
  ['down', 'Enter', 'press', 'list', { selection: 3 }, 'normal', ['rejectFromPlayer']],
  ['down', 'ArrowRight', 'press', 'list', { selection: 3 }, 'normal', ['rejectFromPlayer']],
  ['down', ' ', 'press', 'list', { selection: 3 }, 'normal', ['rejectFromPlayer']],
  ['down', 'ArrowDown', 'press', 'list', { selection: 3 }, 'down', []],
  ['down', 'ArrowLeft', 'press', 'list', {}, 'normal', []],
  ['up', 'Enter', 'press', 'list', { selection: 0 }, 'folders', []],
  ['up', 'Enter', 'press', 'list', { selection: 1 }, 'normal', ['renameFromPlayer']],
  ['up', 'Enter', 'press', 'list', { selection: 2 }, 'up', ['sendToEditor']],
  ['up', 'Enter', 'press', 'list', { selection: 9 }, 'normal', ['rejectFromPlayer']],
  ['folders', 'Enter', 'press', 'list', { selection: 0 }, 'folders', ['sortIntoDestination']],
  ['folders', 'Enter', 'press', 'list', { selection: 3 }, 'newFolder', []],
  ['folders', 'ArrowLeft', 'press', 'list', {}, 'up', []],
  ['newFolder', 'Enter', 'press', 'list', {}, 'newFolder', ['createDestinationFromPlayer']],
  ['newFolder', 'ArrowLeft', 'press', 'list', {}, 'folders', []],
  // The list runs items at once: a key-up or a hold of the list's keys does nothing.
  ['down', 'ArrowDown', 'hold', 'list', {}, 'down', []],
  ['up', 'ArrowRight', 'click', 'list', {}, 'up', ['sendToEditor']],
];

describe('the mode machine', () => {
  it.each(rows)('%s + %s (%s, %s display) %o → %s %o', (from, key, phase, display, over, to, actions) => {
    const step = machineStep(view(from, over), key, phase, display);
    expect(step.mode).toBe(to);
    expect(step.actions).toEqual(actions);
  });

  it('starts a hold only for the hold entries, with their durations', () => {
    expect(machineStep(view('down'), 'ArrowDown', 'press', 'keys').hold).toMatchObject({ duration: 800 });
    expect(machineStep(view('up'), 'ArrowRight', 'press', 'keys').hold).toMatchObject({ duration: 500 });
    expect(machineStep(view('normal'), 'ArrowDown', 'press', 'keys').hold).toBeUndefined();
    expect(machineStep(view('normal'), 'ArrowRight', 'press', 'keys').release).toBe('stopFastForward');
  });

  it.each([
    // [cursor before, key, keys, cursor after]
    [0, 'ArrowLeft', keys, -1],
    [-1, 'ArrowLeft', keys, -1],
    [1, 'ArrowRight', keys, 2],
    [2, 'ArrowRight', keys, 2],
    [-1, 'ArrowRight', keys, 0],
    [0, 'ArrowRight', [], 0],
  ] as const)('moves the folders cursor from %i with %s', (cursor, key, list, after) => {
    expect(machineStep(view('folders', { cursor, keys: list }), key, 'press', 'keys').cursor).toBe(after);
  });

  it('enters folders at 0, at -1 from newFolder, and a list item sets the cursor before it sorts', () => {
    expect(machineStep(view('up', { cursor: 2 }), 'ArrowUp', 'press', 'keys').cursor).toBe(0);
    expect(machineStep(view('newFolder', { cursor: 2 }), 'ArrowDown', 'press', 'keys').cursor).toBe(-1);
    expect(machineStep(view('folders', { selection: 2 }), 'Enter', 'press', 'list')).toMatchObject({
      cursor: 2,
      actions: ['sortIntoDestination'],
    });
  });

  it('selects "Reject" on entering down mode and the first item elsewhere; the selection wraps', () => {
    expect(machineStep(view('normal'), 'ArrowDown', 'press', 'list').selection).toBe(3);
    expect(machineStep(view('normal'), 'ArrowUp', 'press', 'list').selection).toBe(0);
    expect(machineStep(view('up', { selection: 0 }), 'ArrowUp', 'press', 'list').selection).toBe(3);
    expect(machineStep(view('down', { selection: 3 }), 'ArrowDown', 'press', 'list').selection).toBe(0);
    expect(machineStep(view('up', { selection: 2 }), 'ArrowLeft', 'press', 'list').selection).toBe(0);
  });
});

describe('hints', () => {
  const labels = (mode: PlayerMode, over: Partial<MachineView> = {}) =>
    Object.fromEntries(Object.entries(hintsFor(mode, view(mode, over))).map(([d, h]) => [d, h.label]));

  it.each([
    ['normal', {}, {}],
    ['up', {}, { up: 'Sort', down: 'Back', left: 'Rename', right: 'Send to Editor' }],
    ['down', {}, { up: 'Back', down: 'Reject' }],
    ['newFolder', {}, { up: 'Create', down: 'Back' }],
    ['folders', { cursor: -1 }, { up: 'Create folder', down: 'Back', right: '/Keep' }],
    [
      'folders',
      { cursor: 0 },
      { up: 'Move to /Keep', down: 'Back', left: 'New folder', right: '/Best/2024' },
    ],
    [
      'folders',
      { cursor: 1 },
      { up: 'Move to /Best/2024', down: 'Back', left: '/Keep', right: '/mnt/archive' },
    ],
    ['folders', { cursor: 2 }, { up: 'Move to /mnt/archive', down: 'Back', left: '/Best/2024' }],
    ['folders', { cursor: 0, keys: [] }, { down: 'Back', left: 'New folder' }],
  ] as const)('%s %o', (mode, over, expected) => {
    expect(labels(mode, over)).toEqual(expected);
  });

  it('marks the reject as destructive and the two holds as holds', () => {
    expect(hintsFor('down', view('down')).down).toEqual({ label: 'Reject', destructive: true, hold: true });
    expect(hintsFor('up', view('up')).right).toEqual({
      label: 'Send to Editor',
      destructive: false,
      hold: true,
    });
    expect(hintsFor('up', view('up')).left).toEqual({ label: 'Rename', destructive: false, hold: false });
  });
});

describe('action items', () => {
  it('lists the destinations, shown as the user reads them, then "New folder…"', () => {
    expect(actionItemsFor('folders', keys).map((i) => [i.id, i.label])).toEqual([
      ['folder:/Keep', 'Move to /Keep'],
      ['folder:/Best/2024', 'Move to /Best/2024'],
      ['folder:file:///mnt/archive', 'Move to /mnt/archive'],
      ['new', 'New folder…'],
    ]);
    expect(actionItemsFor('folders', []).map((i) => i.label)).toEqual(['New folder…']);
  });

  it('offers the same four items in up and down mode, "Reject" destructive', () => {
    for (const mode of ['up', 'down'] as const) {
      expect(actionItemsFor(mode, keys).map((i) => [i.label, i.destructive])).toEqual([
        ['Sort', false],
        ['Rename', false],
        ['Send to Editor', false],
        ['Reject', true],
      ]);
    }
    expect(actionItemsFor('normal', keys)).toEqual([]);
  });

  it.each([
    ['keys', 'keys'],
    ['list', 'list'],
    [undefined, 'list'],
    ['press', 'list'],
  ])('reads the display setting %s as %s', (setting, display) => {
    expect(actionDisplayOf(setting)).toBe(display);
  });
});
