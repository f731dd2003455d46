// What cards, table rows and the clip menu ask of the folder view.
import type { VideoEntry } from './video-entry';

export interface VideoActions {
  /** Opens the player on the clip. */
  onPlay(entry: VideoEntry): void;
  /** Opens the clip's file with the system's default application. */
  onOpenWith(entry: VideoEntry): void;
  /** Shows the clip's file in the file manager. */
  onReveal(entry: VideoEntry): void;
  /** Selects the clip (its menu opened). */
  onContextSelect(entry: VideoEntry): void;
  /** A drag of the clip started. */
  onDragStart(event: DragEvent, entry: VideoEntry): void;
  /** The clip's thumbnail image could not be shown (a damaged cache file). */
  onThumbnailError(entry: VideoEntry): void;
}
