// What the sidebar reads from and does to the folder view.
import type { FolderIndex } from '../../folder-data';
import type { ChipsView } from '../destinations/destinations.svelte';
import type { VideoEntry } from '../video-entry';

/** The clip operations that cards, rows, menus and the sidebar share. */
export interface ClipActions {
  onOpenWith(entry: VideoEntry): void;
  onReveal(entry: VideoEntry): void;
  onDragStart(event: DragEvent, entry: VideoEntry): void;
}

export interface SidebarView extends ChipsView {
  readonly scanning: boolean;
  readonly videos: readonly VideoEntry[];
  readonly derur: FolderIndex | null;
  /** The selected clip of the shown list, or null. */
  readonly selectedVideo: VideoEntry | null;
  readonly playerOpen: boolean;
  readonly footerBusy: boolean;
  /** Extensions and their clip counts, largest first. */
  readonly extensionCounts: readonly (readonly [string, number])[];
  readonly media: { readonly failedThumbnails: ReadonlySet<string> };
  readonly actions: ClipActions;
  openPlayer(entry: VideoEntry): void;
  closePlayer(): void;
}
