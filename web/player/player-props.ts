// The player's seam with the folder view that hosts it: what it is given and
// the callbacks through which it reaches the folder view.
import type { FolderIndex } from '../folder-data';
import type { VideoEntry } from '../workspace/video-entry';

/** The next clip the folder view offers: its index in the unfiltered list and the entry. */
export interface NextClip {
  index: number;
  video: VideoEntry;
}

export interface ClipPlayerProps {
  /** The clip being played; the player writes the next clip into it. */
  video: VideoEntry;
  /** The clip's index in the folder's unfiltered list; the player keeps its own copy. */
  videoIndex: number;
  /** The folder's index record; the player writes back a record it creates. */
  derur?: FolderIndex | null;
  /** Placeholder shown while the clip loads. */
  blurhash?: string | null;
  /** The opened folder. */
  folderPath: string;
  /** Asks for the next clip; null (or an absent callback) means there is none. */
  onRequestNext?: () => Promise<NextClip | null>;
  /** The clip was moved away. */
  onVideoRemoved?: (entry: VideoEntry) => void;
  /** A reject was undone: put the entry back under its restored path. */
  onVideoRestored?: (index: number, entry: VideoEntry, restoredPath: string) => void;
  /** Close the player. */
  onClose: () => void;
  /** Open the rename dialog for the clip. */
  onRename?: (entry: VideoEntry) => void;
}
