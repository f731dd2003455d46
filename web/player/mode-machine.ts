// The arrow keys' mode machine at run time: it applies the steps of the mode
// table to the player's state, runs press-and-hold on animation frames, and
// holds the window's key handlers for the arrows, Enter and Space.
import {
  actionDisplayOf,
  actionItemsFor,
  clampSelection,
  directionStep,
  directions,
  enterMode,
  keyToDirection,
  listStep,
  stepBackFrom,
  itemStep,
  type ActionDisplay,
  type HoldSpec,
  type KeyPhase,
  type MachineAction,
  type MachineContext,
  type RawStep,
} from './mode-table';
import { keyIsForPlayer, isTextBox, type PlayerKeyScope } from './key-scope';
import type { Direction, PlayerMode, PlayerState } from './player-state';

/** Animation frames and the clock they are measured against. */
export interface FrameClock {
  request(callback: (time: number) => void): number;
  cancel(id: number): void;
  now(): number;
}

export const browserFrames: FrameClock = {
  request: (callback) => requestAnimationFrame(callback),
  cancel: (id) => cancelAnimationFrame(id),
  now: () => performance.now(),
};

export interface ModeMachineDeps {
  state: PlayerState;
  /** The `actionDisplay` setting, read live. */
  displaySetting: () => unknown;
  /** The destination keys in stored order. */
  destinationKeys: () => readonly string[];
  /** The player's functions behind the table's actions. */
  actions: Record<MachineAction, () => void>;
  /** Ends the Space and mouse holds and a fast forward (run with the arrows' release). */
  releasePlayback: () => void;
  /** Puts the focus in the new-folder name box after the next render. */
  focusNameBox: () => void;
  /** The player's own elements, for telling its keys from those of other dialogs and fields. */
  scope: PlayerKeyScope;
  frames?: FrameClock;
}

interface RunningHold {
  frame: number;
  /** Progress has reached 1: the trigger runs on the next frame, even after a key-up. */
  complete: boolean;
}

export type ModeMachine = ReturnType<typeof createModeMachine>;

export function createModeMachine(deps: ModeMachineDeps) {
  const { state } = deps;
  const frames = deps.frames ?? browserFrames;
  const holds = new Map<Direction, RunningHold>();
  // The release of each pressed arrow, kept from its key-down: the mode may change before key-up.
  const releases = new Map<Direction, MachineAction>();

  const display = (): ActionDisplay => actionDisplayOf(deps.displaySetting());
  const context = (): MachineContext => ({
    cursor: state.folderCursor,
    keys: deps.destinationKeys(),
    shift: false,
  });

  function setPlayerMode(mode: PlayerMode): void {
    const previous = state.playerMode;
    if (mode === previous) return;
    cancelAllHolds();
    state.playerMode = mode;
    const entered = enterMode(mode, previous, context());
    if (entered.cursor !== undefined) state.folderCursor = entered.cursor;
    state.actionSelection = entered.selection;
    if (entered.startNameBox) {
      state.createFolderName = '';
      deps.focusNameBox();
    }
  }

  /** Applies a step in its order: cursor, selection, actions, hold, then the mode switches. */
  function apply(step: RawStep, direction?: Direction): void {
    if (step.cursor !== undefined) state.folderCursor = step.cursor;
    if (step.selection !== undefined) state.actionSelection = step.selection;
    for (const action of step.actions) deps.actions[action]();
    if (step.hold && direction) startHold(direction, step.hold);
    for (const mode of step.modes) setPlayerMode(mode);
  }

  function stepFor(direction: Direction, phase: KeyPhase, shift = false): RawStep {
    return directionStep(state.playerMode, direction, phase, { ...context(), shift });
  }

  function pressDirection(direction: Direction, event?: { shiftKey: boolean }): void {
    const step = stepFor(direction, 'press', event?.shiftKey ?? false);
    if (step.release) {
      releases.set(direction, step.release);
      if (!state.pendingReleases.includes(direction))
        state.pendingReleases = [...state.pendingReleases, direction];
    }
    apply(step, direction);
  }

  function releaseDirection(direction: Direction): void {
    cancelHold(direction, { keepComplete: true });
    const release = releases.get(direction);
    if (!state.pendingReleases.includes(direction) || !release) return;
    state.pendingReleases = state.pendingReleases.filter((d) => d !== direction);
    releases.delete(direction);
    deps.actions[release]();
  }

  /** Ends every held arrow: its hold and its release action. */
  function releaseDirections(): void {
    for (const direction of directions) releaseDirection(direction);
  }

  function releaseAllInputs(): void {
    releaseDirections();
    deps.releasePlayback();
  }

  function backToNormal(): void {
    if (state.playerMode === 'normal') return;
    setPlayerMode('normal');
    deps.actions.pause();
  }

  function stepBack(): void {
    const previous = stepBackFrom(state.playerMode);
    if (previous === 'normal') backToNormal();
    else setPlayerMode(previous);
  }

  function startHold(direction: Direction, hold: HoldSpec): void {
    cancelHold(direction);
    const start = frames.now();
    const running: RunningHold = { frame: 0, complete: false };
    const onFrame = (time: number) => {
      if (holds.get(direction) !== running) return;
      if (running.complete) {
        holds.delete(direction);
        state.holdProgress[direction] = 0;
        deps.actions[hold.trigger]();
        if (hold.to) setPlayerMode(hold.to);
        return;
      }
      const progress = Math.min(Math.max((time - start) / hold.duration, 0), 1);
      state.holdProgress[direction] = progress;
      running.complete = progress >= 1;
      running.frame = frames.request(onFrame);
    };
    holds.set(direction, running);
    running.frame = frames.request(onFrame);
  }

  function cancelHold(direction: Direction, options: { keepComplete?: boolean } = {}): void {
    const running = holds.get(direction);
    if (running?.complete && options.keepComplete) return;
    if (running) frames.cancel(running.frame);
    holds.delete(direction);
    state.holdProgress[direction] = 0;
  }

  function cancelAllHolds(): void {
    for (const direction of directions) cancelHold(direction);
  }

  /** A click on a button of the keys display: the press, a hold's trigger at once, then the modes. */
  function runHintAction(direction: Direction): void {
    apply(stepFor(direction, 'click'));
  }

  function items() {
    return actionItemsFor(state.playerMode, deps.destinationKeys());
  }

  function moveActionSelection(step: 1 | -1): void {
    apply(
      listStep(
        state.playerMode,
        step === 1 ? 'ArrowDown' : 'ArrowUp',
        state.actionSelection,
        deps.destinationKeys(),
      ),
    );
  }

  function runSelectedAction(): void {
    const list = items();
    apply(itemStep(list[clampSelection(state.actionSelection, list.length)]));
  }

  /** Runs one item of the list (a mouse click on it). */
  function runItem(index: number): void {
    if (state.playerBusy) return;
    state.actionSelection = index;
    runSelectedAction();
  }

  // Keys. Every handler listens on the window; the list's handler in the
  // capture phase, so it sees the keys before anything else does.

  /**
   * Escape outside normal mode returns to normal mode. It is taken here, first,
   * because the "Actions" dialog's own Escape handling marks the key as handled
   * before the player's Escape handler would see it. In the name box, Escape
   * only leaves the box (`onKeyDown`).
   */
  function onEscapeKeyDown(event: KeyboardEvent): void {
    if (state.playerMode === 'normal' || isTextBox(event.target) || !keyIsForPlayer(event, deps.scope))
      return;
    event.preventDefault();
    event.stopImmediatePropagation();
    backToNormal();
  }

  function onListKeyDown(event: KeyboardEvent): void {
    if (event.key === 'Escape') {
      onEscapeKeyDown(event);
      return;
    }
    if (display() !== 'list' || state.playerMode === 'normal') return;
    if (isTextBox(event.target) || !keyIsForPlayer(event, deps.scope)) return;
    const direction = keyToDirection(event.key);
    if (!direction && event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (event.repeat) return;
    // While a move runs only "back" works: nothing else may start a second one.
    if (state.playerBusy && direction !== 'left') return;
    if (direction === 'up') moveActionSelection(-1);
    else if (direction === 'down') moveActionSelection(1);
    else if (direction === 'left') stepBack();
    else runSelectedAction();
  }

  function onKeyDown(event: KeyboardEvent): void {
    if (!keyIsForPlayer(event, deps.scope)) return;
    const direction = keyToDirection(event.key);
    const target = event.target;
    if (isTextBox(target)) {
      // Only the player's own name box gets here.
      if (event.key === 'Escape') (target as HTMLElement).blur();
      if ((direction === 'up' || direction === 'down') && !event.repeat && !state.playerBusy) {
        event.preventDefault();
        (target as HTMLElement).blur();
        if (display() === 'list' && state.playerMode !== 'normal')
          moveActionSelection(direction === 'up' ? -1 : 1);
        else pressDirection(direction, event);
      }
      return;
    }
    if (!direction) return;
    event.preventDefault();
    if (event.repeat) return;
    if ((direction === 'up' || direction === 'down') && state.playerBusy) return;
    pressDirection(direction, event);
  }

  function onKeyUp(event: KeyboardEvent): void {
    if (
      (event.key === 'Enter' || event.key === ' ') &&
      display() === 'list' &&
      keyIsForPlayer(event, deps.scope)
    ) {
      if (!isTextBox(event.target)) event.preventDefault();
    }
    const direction = keyToDirection(event.key);
    if (direction) releaseDirection(direction);
  }

  function onBlur(): void {
    releaseAllInputs();
  }

  return {
    display,
    items,
    setPlayerMode,
    pressDirection,
    releaseDirection,
    releaseDirections,
    releaseAllInputs,
    backToNormal,
    stepBack,
    startHold,
    cancelHold,
    cancelAllHolds,
    runHintAction,
    moveActionSelection,
    runSelectedAction,
    runItem,
    onListKeyDown,
    onKeyDown,
    onKeyUp,
    onBlur,
  };
}
