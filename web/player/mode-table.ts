// The arrow keys' sorting modes, as data. Each mode gives each arrow a press
// action, a hold, a release action, the mode that follows and the hint that
// says what the key will do; the list display offers the same choices as
// items. Everything here is pure: the player maps the named actions to its
// functions and runs the holds (mode-machine.svelte.ts).
import { shownFolderKey } from '../folder-data/folder-keys';
import type { Direction, PlayerMode } from './player-state';

/** How the modes are shown: arrow buttons with hold bars, or a keyboard-driven list. */
export type ActionDisplay = 'keys' | 'list';

/** The setting's value as the player reads it: anything but "keys" is the list. */
export function actionDisplayOf(setting: unknown): ActionDisplay {
  return setting === 'keys' ? 'keys' : 'list';
}

/** What a key, a hold or a list item asks of the player. */
export type MachineAction =
  | 'pause'
  | 'rewind'
  | 'skipForward'
  | 'startFastForward'
  | 'stopFastForward'
  | 'renameFromPlayer'
  | 'sendToEditor'
  | 'rejectFromPlayer'
  | 'sortIntoDestination'
  | 'createDestinationFromPlayer';

/** What the entries read besides the mode. */
export interface MachineContext {
  /** In folders mode: -1 is the new-folder position, 0..n-1 a destination. */
  cursor: number;
  /** The destination keys in stored order, unresolved. */
  keys: readonly string[];
  /** Shift is held (Shift+Right skips instead of fast forwarding). */
  shift: boolean;
}

/** The effect of a key-down: actions to run, a new cursor, a mode to switch to. */
export interface PressEffect {
  actions: MachineAction[];
  cursor?: number;
  mode?: PlayerMode;
}

export interface HoldSpec {
  /** Milliseconds the key has to be held. */
  duration: number;
  trigger: MachineAction;
  to?: PlayerMode;
}

export interface ModeEntry {
  press?: (ctx: MachineContext) => PressEffect;
  hold?: HoldSpec;
  release?: MachineAction;
  to?: PlayerMode;
  /** An empty label hides the direction. */
  hint?: { label: string | ((ctx: MachineContext) => string); destructive?: boolean };
}

export type ModeTable = Record<PlayerMode, Partial<Record<Direction, ModeEntry>>>;

const run =
  (...actions: MachineAction[]) =>
  (): PressEffect => ({ actions });

/** The name of a folders-mode position: "New folder" at -1, else that key (empty past the end). */
function positionLabel(ctx: MachineContext, position: number): string {
  if (position === -1) return 'New folder';
  const key = ctx.keys[position];
  return key === undefined ? '' : shownFolderKey(key);
}

export const modeTable: ModeTable = {
  normal: {
    up: { press: run('pause'), to: 'up' },
    down: { press: run('pause'), to: 'down' },
    left: { press: run('rewind') },
    right: {
      press: (ctx) => ({ actions: [ctx.shift ? 'skipForward' : 'startFastForward'] }),
      release: 'stopFastForward',
    },
  },
  up: {
    up: { to: 'folders', hint: { label: 'Sort' } },
    down: { press: run('pause'), to: 'normal', hint: { label: 'Back' } },
    left: { press: run('renameFromPlayer'), hint: { label: 'Rename' } },
    right: { hold: { duration: 500, trigger: 'sendToEditor' }, hint: { label: 'Send to Editor' } },
  },
  down: {
    up: { press: run('pause'), to: 'normal', hint: { label: 'Back' } },
    down: {
      hold: { duration: 800, trigger: 'rejectFromPlayer', to: 'normal' },
      hint: { label: 'Reject', destructive: true },
    },
  },
  folders: {
    left: {
      press: (ctx) => ({ actions: [], cursor: Math.max(-1, ctx.cursor - 1) }),
      hint: { label: (ctx) => (ctx.cursor >= 0 ? positionLabel(ctx, ctx.cursor - 1) : '') },
    },
    right: {
      press: (ctx) => ({ actions: [], cursor: Math.min(Math.max(ctx.keys.length - 1, 0), ctx.cursor + 1) }),
      hint: { label: (ctx) => positionLabel(ctx, ctx.cursor + 1) },
    },
    up: {
      press: (ctx) =>
        ctx.cursor === -1 ? { actions: [], mode: 'newFolder' } : { actions: ['sortIntoDestination'] },
      hint: {
        label: (ctx) => {
          if (ctx.cursor === -1) return 'Create folder';
          const key = ctx.keys[ctx.cursor];
          return key === undefined ? '' : `Move to ${shownFolderKey(key)}`;
        },
      },
    },
    down: { to: 'up', hint: { label: 'Back' } },
  },
  newFolder: {
    up: { press: run('createDestinationFromPlayer'), hint: { label: 'Create' } },
    down: { to: 'folders', hint: { label: 'Back' } },
  },
};

export function entryFor(mode: PlayerMode, direction: Direction): ModeEntry | undefined {
  return modeTable[mode][direction];
}

/** One shown direction of the keys display. */
export interface ActionHint {
  label: string;
  destructive: boolean;
  hold: boolean;
}

export const directions: readonly Direction[] = ['up', 'down', 'left', 'right'];

/** The hints of a mode: the entries with a hint whose label is not empty. */
export function hintsFor(mode: PlayerMode, ctx: MachineContext): Partial<Record<Direction, ActionHint>> {
  const hints: Partial<Record<Direction, ActionHint>> = {};
  for (const direction of directions) {
    const entry = entryFor(mode, direction);
    if (!entry?.hint) continue;
    const { label, destructive = false } = entry.hint;
    const text = typeof label === 'function' ? label(ctx) : label;
    if (text !== '') hints[direction] = { label: text, destructive, hold: entry.hold !== undefined };
  }
  return hints;
}

/** What entering a mode sets: the folders cursor, the list selection, and whether the name box starts. */
export interface ModeEntryEffect {
  cursor?: number;
  selection: number;
  /** Empty the name box and give it the focus after the next render. */
  startNameBox: boolean;
}

export function enterMode(next: PlayerMode, previous: PlayerMode, ctx: MachineContext): ModeEntryEffect {
  const items = actionItemsFor(next, ctx.keys);
  const rejectAt = items.findIndex((item) => item.id === 'reject');
  return {
    cursor: next === 'folders' ? (previous === 'newFolder' ? -1 : 0) : undefined,
    selection: next === 'down' && rejectAt >= 0 ? rejectAt : 0,
    startNameBox: next === 'newFolder',
  };
}

/** The mode one level up: folders to up, newFolder to folders, anything else to normal. */
export function stepBackFrom(mode: PlayerMode): PlayerMode {
  if (mode === 'folders') return 'up';
  if (mode === 'newFolder') return 'folders';
  return 'normal';
}

/** One entry of the list display and what running it does. */
export interface ActionItem {
  id: string;
  label: string;
  destructive: boolean;
  /** Set before the actions run. */
  cursor?: number;
  actions: MachineAction[];
  /** The mode to switch to after the actions have started. */
  to?: PlayerMode;
}

export function actionItemsFor(mode: PlayerMode, keys: readonly string[]): ActionItem[] {
  switch (mode) {
    case 'folders':
      return [
        ...keys.map((key, i) => ({
          id: `folder:${key}`,
          label: `Move to ${shownFolderKey(key)}`,
          destructive: false,
          cursor: i,
          actions: ['sortIntoDestination'] as MachineAction[],
        })),
        { id: 'new', label: 'New folder…', destructive: false, actions: [], to: 'newFolder' },
      ];
    case 'newFolder':
      return [
        { id: 'create', label: 'Create', destructive: false, actions: ['createDestinationFromPlayer'] },
      ];
    case 'up':
    case 'down':
      return [
        { id: 'sort', label: 'Sort', destructive: false, actions: [], to: 'folders' },
        { id: 'rename', label: 'Rename', destructive: false, actions: ['renameFromPlayer'], to: 'normal' },
        { id: 'editor', label: 'Send to Editor', destructive: false, actions: ['sendToEditor'] },
        { id: 'reject', label: 'Reject', destructive: true, actions: ['rejectFromPlayer'], to: 'normal' },
      ];
    case 'normal':
      return [];
  }
}

/** The selection moved by one step, wrapping at both ends; unchanged for an empty list. */
export function movedSelection(current: number, step: 1 | -1, count: number): number {
  if (count === 0) return current;
  return (clampSelection(current, count) + step + count) % count;
}

/** The selection as it is used: clamped to the list. */
export function clampSelection(selection: number, count: number): number {
  return Math.min(Math.max(selection, 0), Math.max(count - 1, 0));
}

const arrowDirections: Record<string, Direction> = {
  ArrowUp: 'up',
  ArrowDown: 'down',
  ArrowLeft: 'left',
  ArrowRight: 'right',
};

export function keyToDirection(key: string): Direction | undefined {
  return arrowDirections[key];
}

// ---------------------------------------------------------------------------
// Steps: what one key does, as data the player applies in order (the cursor,
// then the actions, then a hold, then the mode switches). `machineStep` joins
// them the way the player's handlers do and settles the mode, so the whole
// machine can be checked as one table of cases.

/** A key-down ("press"), the completion of its hold ("hold"), its key-up ("release") or a click on its button. */
export type KeyPhase = 'press' | 'hold' | 'release' | 'click';

export interface RawStep {
  /** Set before the actions run. */
  cursor?: number;
  /** The list display's new selection. */
  selection?: number;
  actions: MachineAction[];
  /** A hold that starts (on a press). */
  hold?: HoldSpec;
  /** The action that key-up will run. */
  release?: MachineAction;
  /** Modes switched to, in order, after the actions have started. */
  modes: PlayerMode[];
}

const noStep = (): RawStep => ({ actions: [], modes: [] });

function pressEffect(entry: ModeEntry, ctx: MachineContext): PressEffect {
  return entry.press?.(ctx) ?? { actions: [] };
}

/** What an arrow does in a mode, without the list display. */
export function directionStep(
  mode: PlayerMode,
  direction: Direction,
  phase: KeyPhase,
  ctx: MachineContext,
): RawStep {
  const entry = entryFor(mode, direction);
  if (!entry) return noStep();
  const modes = (...list: (PlayerMode | undefined)[]) => list.filter((m): m is PlayerMode => m !== undefined);
  switch (phase) {
    case 'press': {
      const effect = pressEffect(entry, ctx);
      return {
        cursor: effect.cursor,
        actions: effect.actions,
        hold: entry.hold,
        release: entry.release,
        modes: modes(effect.mode, entry.to),
      };
    }
    case 'hold':
      return entry.hold ? { actions: [entry.hold.trigger], modes: modes(entry.hold.to) } : noStep();
    case 'release':
      return entry.release ? { actions: [entry.release], modes: [] } : noStep();
    case 'click': {
      // A click runs the press, the hold's trigger at once, then the entry's mode.
      const effect = pressEffect(entry, ctx);
      const trigger: MachineAction[] = entry.hold ? [entry.hold.trigger] : [];
      return {
        cursor: effect.cursor,
        actions: [...effect.actions, ...trigger],
        modes: modes(effect.mode, entry.hold?.to, entry.to),
      };
    }
  }
}

/** The list display takes the arrows, Enter and Space outside normal mode. */
export function listTakesKey(display: ActionDisplay, mode: PlayerMode, key: string): boolean {
  return (
    display === 'list' && mode !== 'normal' && (key in arrowDirections || key === 'Enter' || key === ' ')
  );
}

/** Running a list item: its cursor, its actions, then its mode. */
export function itemStep(item: ActionItem | undefined): RawStep {
  if (!item) return noStep();
  return { cursor: item.cursor, actions: [...item.actions], modes: item.to ? [item.to] : [] };
}

/** A key of the list display: Up and Down move the selection, Left steps back, Right, Enter and Space run the item. */
export function listStep(mode: PlayerMode, key: string, selection: number, keys: readonly string[]): RawStep {
  const items = actionItemsFor(mode, keys);
  if (key === 'ArrowUp') return { ...noStep(), selection: movedSelection(selection, -1, items.length) };
  if (key === 'ArrowDown') return { ...noStep(), selection: movedSelection(selection, 1, items.length) };
  if (key === 'ArrowLeft') return { ...noStep(), modes: [stepBackFrom(mode)] };
  return itemStep(items[clampSelection(selection, items.length)]);
}

export interface MachineView extends MachineContext {
  mode: PlayerMode;
  /** The list display's selection. */
  selection: number;
}

export interface MachineStep {
  mode: PlayerMode;
  actions: MachineAction[];
  cursor: number;
  selection: number;
  hold?: HoldSpec;
  release?: MachineAction;
}

/** The state after a step: each mode switch applies its entry effects (a switch to the same mode does nothing). */
export function settle(view: MachineView, raw: RawStep): MachineStep {
  let { mode, cursor, selection } = view;
  if (raw.cursor !== undefined) cursor = raw.cursor;
  if (raw.selection !== undefined) selection = raw.selection;
  for (const next of raw.modes) {
    if (next === mode) continue;
    const entered = enterMode(next, mode, { ...view, cursor });
    cursor = entered.cursor ?? cursor;
    selection = entered.selection;
    mode = next;
  }
  return { mode, actions: raw.actions, cursor, selection, hold: raw.hold, release: raw.release };
}

/** What one key does in a mode and a display. Keys with no meaning leave everything as it is. */
export function machineStep(
  view: MachineView,
  key: string,
  phase: KeyPhase,
  display: ActionDisplay,
): MachineStep {
  if (phase !== 'click' && listTakesKey(display, view.mode, key)) {
    // The list takes these keys on key-down, so no hold or release of theirs is pending.
    return settle(view, phase === 'press' ? listStep(view.mode, key, view.selection, view.keys) : noStep());
  }
  const direction = keyToDirection(key);
  return settle(view, direction ? directionStep(view.mode, direction, phase, view) : noStep());
}
