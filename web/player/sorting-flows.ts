// What the player does with the clip it shows: reject it (with an Undo),
// sort it into a destination, add a destination by name, open the rename
// dialog, and go on to the next clip. Files move through the program's own
// commands or a rename that never replaces anything; each done move is
// logged in the folder's activity log and reported to the folder view.
import { flushSync } from 'svelte';
import { toast } from '../lib/toasts';
import { appendActivity, connectDestination, FolderIndexWriteError, type FolderIndex } from '../folder-data';
import { destinationKeyForName } from '../folder-data/folder-keys';
import { moveFileToFolder, undoMoveFile } from '../platform/commands';
import { recordOfUnsavedIndex } from '../workspace/index-warning';
import type { VideoEntry } from '../workspace/video-entry';
import { moveIntoDestination } from './destination-move';
import { shownFolderKey } from '../folder-data/folder-keys';
import type { ClipPlayerProps, NextClip } from './player-props';
import type { PlayerMode, PlayerState } from './player-state';

/** How long the notification with "Undo" stays, so there is time to take a reject back. */
export const undoNotificationMs = 10_000;

export type PlayerCallbacks = Pick<
  ClipPlayerProps,
  'onRequestNext' | 'onVideoRemoved' | 'onVideoRestored' | 'onClose' | 'onRename'
>;

export interface SortingFlowDeps {
  state: PlayerState;
  /** The clip shown, its index in the folder's unfiltered list, the opened folder. */
  clip: () => { video: VideoEntry; videoIndex: number; folderPath: string };
  /** The player's callbacks as they are now. */
  callbacks: () => PlayerCallbacks;
  /** Shows the next clip (the player loads it). */
  showClip: (next: NextClip) => void;
  /** False once the player has closed: a move that ends later neither shows a clip nor closes anything. */
  isOpen: () => boolean;
  /** Replaces the folder's index record. */
  setDerur: (record: FolderIndex) => void;
  /** The destination keys of the current record, in stored order. */
  destinationKeys: () => readonly string[];
  setPlayerMode: (mode: PlayerMode) => void;
  /** Logs the failure and shows "<label>: <error>". */
  reportFailure: (label: string) => (error: unknown) => void;
}

export type SortingFlows = ReturnType<typeof createSortingFlows>;

export function createSortingFlows(deps: SortingFlowDeps) {
  const { state } = deps;
  let creating = false;

  async function undoReject(rejectedPath: string, index: number, entry: VideoEntry, folderPath: string) {
    // The callbacks as they are when Undo is clicked: the player may have closed since
    // the reject, and the folder view's own callbacks still reach its list.
    const callbacks = deps.callbacks();
    const reportFailure = deps.reportFailure;
    let restored: string;
    try {
      restored = await undoMoveFile(rejectedPath);
    } catch (error) {
      reportFailure('Failed to restore video')(error);
      return;
    }
    callbacks.onVideoRestored?.(index, entry, restored);
    appendActivity(folderPath, {
      action: 'restore',
      object: entry.name,
      from: rejectedPath,
      to: restored,
      message: `Restored ${entry.name}`,
      level: 'info',
    });
    toast.success('Video restored.');
  }

  /** Moves the clip into "reject" beside it; answers the bookkeeping of the done move, or null when it did not move. */
  async function moveToRejects(): Promise<(() => void) | null> {
    const { video, videoIndex, folderPath } = deps.clip();
    const callbacks = deps.callbacks();
    let newPath: string;
    try {
      newPath = await moveFileToFolder(video.path, 'reject');
    } catch (error) {
      deps.reportFailure('Failed to move video to reject folder')(error);
      return null;
    }
    return () => {
      callbacks.onVideoRemoved?.(video);
      appendActivity(folderPath, {
        action: 'reject',
        object: video.name,
        from: video.path,
        to: newPath,
        message: `Rejected ${video.name}`,
        level: 'info',
      });
      const undo = once(() => void undoReject(newPath, videoIndex, video, folderPath));
      toast.success('Video moved to reject folder.', {
        duration: undoNotificationMs,
        action: { label: 'Undo', onClick: undo },
      });
    };
  }

  async function rejectFromPlayer(): Promise<void> {
    if (state.playerBusy) return;
    state.playerBusy = true;
    const clip = deps.clip();
    let bookkeeping: (() => void) | null = null;
    try {
      bookkeeping = await moveToRejects();
    } finally {
      state.playerBusy = false;
    }
    if (bookkeeping) await requestNextClip({ ...clip, bookkeeping });
  }

  async function sortIntoDestination(): Promise<void> {
    const key = deps.destinationKeys()[state.folderCursor];
    if (key === undefined || state.playerBusy) return;
    const clip = deps.clip();
    const { video, folderPath } = clip;
    const callbacks = deps.callbacks();
    state.playerBusy = true;
    let failure: { error: unknown } | null = null;
    let newPath = '';
    try {
      newPath = await moveIntoDestination(video.path, folderPath, key);
      deps.setPlayerMode('normal');
    } catch (error) {
      failure = { error };
    } finally {
      state.playerBusy = false;
    }
    if (failure) {
      deps.reportFailure(`Failed to move video to ${shownFolderKey(key)}`)(failure.error);
      return;
    }
    await requestNextClip({
      ...clip,
      bookkeeping: () => {
        callbacks.onVideoRemoved?.(video);
        appendActivity(folderPath, {
          action: 'sort',
          object: video.name,
          from: video.path,
          to: newPath,
          message: `Sorted ${video.name} into ${shownFolderKey(key)}`,
          level: 'info',
        });
        toast.success(`Video moved to ${shownFolderKey(key)}.`);
      },
    });
  }

  /**
   * Shows the next clip. After a move, `moved` names the clip that left and
   * the bookkeeping of its move (list, log, notification), which runs once the
   * next clip's load has gone out, so libmpv opens it meanwhile; the pick
   * leaves the moved clip out and answers its index as after the removal.
   */
  async function requestNextClip(
    moved: { video: VideoEntry; videoIndex: number; bookkeeping: () => void } | null = null,
  ): Promise<void> {
    if (state.playerBusy || !deps.isOpen()) {
      moved?.bookkeeping();
      return;
    }
    state.playerBusy = true;
    try {
      const callbacks = deps.callbacks();
      let next: NextClip | null = null;
      try {
        next = (await callbacks.onRequestNext?.()) ?? null;
      } catch (error) {
        console.error('onRequestNext failed', error);
      }
      if (moved && next) {
        if (next.video.path === moved.video.path) next = null;
        else if (next.index > moved.videoIndex) next = { ...next, index: next.index - 1 };
      }
      // Closed meanwhile: the folder view may show another player by now, which this one must not steer.
      if (!deps.isOpen()) {
        moved?.bookkeeping();
        return;
      }
      if (next) {
        deps.showClip(next);
        // The load goes out now, before the bookkeeping redraws the list and the notification.
        flushSync();
        moved?.bookkeeping();
      } else {
        moved?.bookkeeping();
        callbacks.onClose();
      }
    } finally {
      state.playerBusy = false;
    }
  }

  async function createDestinationFromPlayer(): Promise<void> {
    // One request at a time: a second Enter while the first runs connects and logs nothing.
    if (creating) return;
    const typed = destinationKeyForName(state.createFolderName);
    if (!typed.ok && typed.error === null) return;
    const { folderPath } = deps.clip();
    const reportFailure = deps.reportFailure('Failed to create folder');
    if (!typed.ok) {
      reportFailure(new Error(typed.error ?? ''));
      return;
    }
    const { name, key } = typed;
    creating = true;
    try {
      let record: FolderIndex;
      let added: boolean;
      let unsaved: unknown = null;
      try {
        ({ index: record, added } = await connectDestination(folderPath, key));
      } catch (error) {
        if (!(error instanceof FolderIndexWriteError)) throw error;
        // Only a change is ever written, so a failed write means the key was new.
        ({ record, added, unsaved } = { record: error.record, added: true, unsaved: error });
      }
      if (!added) {
        // Stored meanwhile through another tab on the folder: the list shows it from now on.
        if (!deps.destinationKeys().includes(key)) deps.setDerur(record);
        toast.error(`${name} already exists.`);
        return;
      }
      deps.setDerur(record);
      appendActivity(folderPath, {
        action: 'connect',
        object: name,
        message: `Connected destination folder ${name}`,
        level: 'info',
      });
      deps.setPlayerMode('folders');
      // The new destination is selected in both displays: the cursor of the keys display
      // and the list's selection (item i of the list is destination i).
      state.folderCursor = deps.destinationKeys().indexOf(key);
      state.actionSelection = state.folderCursor;
      toast.success(`Added ${name}.`);
      if (unsaved) recordOfUnsavedIndex(folderPath, unsaved, { oncePerFolder: false });
    } catch (error) {
      reportFailure(error);
    } finally {
      creating = false;
    }
  }

  function renameFromPlayer(): void {
    deps.callbacks().onRename?.(deps.clip().video);
  }

  function sendToEditor(): void {
    console.warn('sendToEditor: not implemented yet');
  }

  return {
    rejectFromPlayer,
    moveToRejects,
    undoReject,
    sortIntoDestination,
    requestNextClip,
    createDestinationFromPlayer,
    renameFromPlayer,
    sendToEditor,
  };
}

/** A function that runs `body` the first time only (an Undo clicked twice restores once). */
function once(body: () => void): () => void {
  let done = false;
  return () => {
    if (done) return;
    done = true;
    body();
  };
}
