// The player's sorting, put together: the mode machine with its key handlers
// and the sorting flows behind its actions. The player creates one when it
// mounts and attaches its window listeners for as long as it is mounted.
import { tick } from 'svelte';
import type { FolderIndex } from '../folder-data';
import { listenOnWindow } from '../lib/window-listeners';
import { destinationKeysOf } from '../workspace/destinations/folder-chips';
import type { VideoEntry } from '../workspace/video-entry';
import type { PlayerKeyScope } from './key-scope';
import { createModeMachine, type FrameClock } from './mode-machine';
import type { MachineAction } from './mode-table';
import type { NextClip } from './player-props';
import type { PlayerState } from './player-state';
import { createSortingFlows, type PlayerCallbacks } from './sorting-flows';

/** What the player's playback offers the arrows (normal mode, and the pause of every mode change). */
export interface PlaybackControls {
  pause: () => void;
  rewind: () => void;
  skipBy: (seconds: number) => void;
  startFastForward: () => void;
  stopFastForward: () => void;
  /** Ends a held Space key and a held mouse button. */
  endHoldSources: () => void;
}

export interface PlayerSortingOptions {
  state: PlayerState;
  clip: () => { video: VideoEntry; videoIndex: number; folderPath: string };
  derur: () => FolderIndex | null;
  setDerur: (record: FolderIndex) => void;
  showClip: (next: NextClip) => void;
  /** False once the player has closed. */
  isOpen: () => boolean;
  callbacks: () => PlayerCallbacks;
  reportFailure: (label: string) => (error: unknown) => void;
  playback: PlaybackControls;
  /** The settings the arrows read: `actionDisplay` and `skipAmount`. */
  settings: { actionDisplay: unknown; skipAmount: number };
  scope: PlayerKeyScope;
  frames?: FrameClock;
}

export type PlayerSorting = ReturnType<typeof createPlayerSorting>;

export function createPlayerSorting(options: PlayerSortingOptions) {
  const { state, playback, settings } = options;
  const destinationKeys = () => destinationKeysOf(options.derur());

  // The machine and the flows call each other: the flows set the mode, the machine runs the flows.
  const flows = createSortingFlows({
    state,
    clip: options.clip,
    callbacks: options.callbacks,
    showClip: options.showClip,
    isOpen: options.isOpen,
    setDerur: options.setDerur,
    destinationKeys,
    setPlayerMode: (mode) => machine.setPlayerMode(mode),
    reportFailure: options.reportFailure,
  });

  const actions: Record<MachineAction, () => void> = {
    pause: playback.pause,
    rewind: playback.rewind,
    skipForward: () => playback.skipBy(settings.skipAmount),
    startFastForward: playback.startFastForward,
    stopFastForward: playback.stopFastForward,
    renameFromPlayer: flows.renameFromPlayer,
    sendToEditor: flows.sendToEditor,
    rejectFromPlayer: () => void flows.rejectFromPlayer(),
    sortIntoDestination: () => void flows.sortIntoDestination(),
    createDestinationFromPlayer: () => void flows.createDestinationFromPlayer(),
  };

  const machine = createModeMachine({
    state,
    displaySetting: () => settings.actionDisplay,
    destinationKeys,
    actions,
    releasePlayback: () => {
      playback.endHoldSources();
      playback.stopFastForward();
    },
    focusNameBox: () => void tick().then(() => (options.scope.nameBox() as HTMLElement | null)?.focus()),
    scope: options.scope,
    frames: options.frames,
  });

  /**
   * Attaches the arrow keys' handlers to the window; answers the function
   * that removes them. (The player's own blur handler releases every input,
   * the arrows included.)
   */
  function listen(target: Window = window): () => void {
    return listenOnWindow(
      [
        ['keydown', machine.onListKeyDown, true],
        ['keydown', machine.onKeyDown],
        ['keyup', machine.onKeyUp],
      ],
      target,
    );
  }

  return { machine, flows, destinationKeys, listen };
}
