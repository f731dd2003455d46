// The footer's sorting: a reject or sort of the clip in the player moves the
// file itself under a free name in the target folder (never replacing a
// file), logs it, and goes on to a random clip; the sorting session opens
// the player on one.
import { tick } from 'svelte';
import { toast } from '../lib/toasts';
import { appendActivity } from '../folder-data';
import { exists, mkdir } from '../platform/fs';
import type { NextClip } from '../player/player-props';
import { lastSegment } from './destinations/folder-chips';
import { moveToFreeName } from './unique-target';
import type { VideoEntry } from './video-entry';

export type FooterAction = 'reject' | 'sort';

/** The folder view's state and operations that the footer uses. */
export interface FooterHost {
  folderPath: () => string;
  /** The clip in the player, or null while it is closed. */
  playerVideo: () => VideoEntry | null;
  footerBusy: () => boolean;
  setFooterBusy: (busy: boolean) => void;
  setSortingSession: (on: boolean) => void;
  /** Opens the player on a clip of the list (`playerVideo` and `playerIndex`). */
  showClip: (next: NextClip) => void;
  /** `playerVideo` and `playerIndex` to null, the sorting session left as it is. */
  hidePlayer: () => void;
  openPlayer: (entry: VideoEntry) => void;
  removeVideoFromList: (entry: VideoEntry) => void;
  pickNextVideo: (exclude?: string) => NextClip | null;
}

export function footerMessage(action: FooterAction, name: string, folder: string): string {
  return action === 'reject' ? `Rejected ${name}` : `Sorted ${name} to ${lastSegment(folder)}`;
}

/**
 * Moves the clip in the player into `folder` and goes on to a random clip. A
 * null folder (a stored key that names no folder this program may move into)
 * fails like any failed move.
 */
export async function moveVideoFromFooter(
  host: FooterHost,
  folder: string | null,
  action: FooterAction,
): Promise<void> {
  const clip = host.playerVideo();
  if (!clip || host.footerBusy()) return;
  host.setFooterBusy(true);
  try {
    host.hidePlayer();
    // The player unmounts (and lets go of the file) before the file is touched.
    await tick();
    try {
      if (folder === null) throw new Error('Invalid folder name');
      if (!(await exists(folder))) await mkdir(folder, { recursive: true });
      const target = await moveToFreeName(clip.path, folder, clip.name);
      host.removeVideoFromList(clip);
      const message = footerMessage(action, clip.name, folder);
      appendActivity(host.folderPath(), {
        action,
        object: clip.name,
        from: clip.path,
        to: target,
        message,
        level: 'info',
      });
      toast.success(message);
      const next = host.pickNextVideo();
      if (next) host.showClip(next);
      else host.setSortingSession(false);
    } catch (error) {
      console.error(`Failed to ${action} video:`, error);
      toast.error(`Failed to ${action} ${clip.name}`);
      host.openPlayer(clip);
    }
  } finally {
    host.setFooterBusy(false);
  }
}

/** Opens the player on a random shown clip and starts the session; with none shown, nothing happens. */
export function startSortingSession(host: FooterHost): void {
  const next = host.pickNextVideo();
  if (!next) return;
  host.showClip(next);
  host.setSortingSession(true);
}
