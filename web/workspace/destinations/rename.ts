// `renameVideo`, the rename dialog's submission: renames the clip in the
// player on disk (never replacing a file), replaces its entry in the list by
// one under the new name, logs it and opens the player on it again. A rename
// the system refuses is shown in an error notification.
import { tick } from 'svelte';
import { toast } from '../../lib/toasts';
import { appendActivity } from '../../folder-data';
import { errorText } from '../../lib/error-text';
import { exists, isAlreadyExistsError, rename } from '../../platform/fs';
import type { VideoEntry } from '../video-entry';
import { lastSegment } from './folder-chips';
import { nameTakenMessage, planRename } from './rename-rules';

/** The rename dialog's field, error line and open state. */
export interface RenameDialogFields {
  open: boolean;
  text: string;
  error: string;
}

/** What the rename reads from and does to the folder view. */
export interface RenameHost {
  readonly folderPath: string;
  /** The folder's clips; replaced as a whole. */
  videos: VideoEntry[];
  playerVideo: VideoEntry | null;
  playerIndex: number | null;
  footerBusy: boolean;
  readonly renameDialog: RenameDialogFields;
  openPlayer(entry: VideoEntry): void;
}

export async function renameVideo(host: RenameHost, event?: Event): Promise<void> {
  event?.preventDefault();
  const dialog = host.renameDialog;
  const clip = host.playerVideo;
  if (!clip || host.footerBusy) return;
  const plan = planRename(clip, dialog.text);
  switch (plan.kind) {
    case 'nothing':
      return;
    case 'refused':
      dialog.error = plan.error;
      return;
    case 'unchanged':
      dialog.open = false;
      return;
  }
  // Busy from the existence test on: a second submission (Enter pressed twice) or a footer move
  // that comes while the test runs is ignored instead of acting on the file a second time.
  host.footerBusy = true;
  try {
    if (await exists(plan.target)) {
      dialog.error = nameTakenMessage;
      host.footerBusy = false;
      return;
    }
  } catch (error) {
    // The name cannot be looked up (too long for the file system, a folder that cannot be
    // read): the dialog stays open and says why.
    console.error('Failed to rename video:', error);
    dialog.error = errorText(error);
    host.footerBusy = false;
    return;
  }

  dialog.open = false;
  // The player closes for the rename (the sorting session stays on) and is gone before the file moves.
  host.playerVideo = null;
  host.playerIndex = null;
  await tick();
  const oldPath = clip.path;
  let reopen = clip;
  try {
    // A file that took the name since the check is never replaced: the rename fails instead.
    await rename(oldPath, plan.target, { noReplace: true });
    reopen = { ...clip, path: plan.target, name: plan.name };
    const renamed = reopen;
    host.videos = host.videos.map((video) => (video.path === oldPath ? renamed : video));
    void appendActivity(host.folderPath, {
      action: 'rename',
      object: plan.name,
      from: oldPath,
      to: plan.target,
      message: `Renamed ${lastSegment(oldPath)} to ${plan.name}`,
      level: 'info',
    });
  } catch (error) {
    console.error('Failed to rename video:', error);
    // The dialog is gone and the player shows the old name again: say why the name did not change.
    const reason = isAlreadyExistsError(error) ? nameTakenMessage : errorText(error);
    toast.error(`Failed to rename ${clip.name}: ${reason}`);
  } finally {
    host.footerBusy = false;
    host.openPlayer(reopen);
  }
}
