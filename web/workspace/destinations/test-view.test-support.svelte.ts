// A folder view for the tests of the chips and the sidebar: the state they
// read, with the clip operations recorded as text.
import type { FolderIndex } from '../../folder-data';
import type { SidebarView } from '../sidebar/sidebar-view';
import type { VideoEntry } from '../video-entry';
import { FolderDestinations } from './destinations.svelte';

export class TestFolderView implements SidebarView {
  readonly folderPath: string;
  folders: string[] = $state([]);
  scanning = $state(false);
  derur: FolderIndex | null = $state(null);
  videos: VideoEntry[] = $state([]);
  selectedPath: string | null = $state(null);
  selectedFolder: string | null = $state(null);
  playerVideo: VideoEntry | null = $state(null);
  footerBusy = $state(false);
  readonly media = $state({ failedThumbnails: new Set<string>() as ReadonlySet<string> });
  readonly selectedVideo: VideoEntry | null = $derived(
    this.videos.find((entry) => entry.path === this.selectedPath) ?? null,
  );
  readonly playerOpen = $derived(this.playerVideo !== null);
  readonly extensionCounts = [
    ['mp4', 2],
    ['mkv', 1],
  ] as const;
  readonly destinations: FolderDestinations;
  /** What the view was asked to do, in order. */
  readonly calls: string[] = [];
  readonly actions = {
    onOpenWith: (entry: VideoEntry) => this.calls.push(`open ${entry.path}`),
    onReveal: (entry: VideoEntry) => this.calls.push(`reveal ${entry.path}`),
    onDragStart: (_: DragEvent, entry: VideoEntry) => this.calls.push(`drag ${entry.path}`),
  };

  constructor(
    folderPath: string,
    state: { derur?: FolderIndex | null; folders?: string[]; videos?: VideoEntry[] } = {},
  ) {
    this.folderPath = folderPath;
    this.derur = state.derur ?? null;
    this.folders = state.folders ?? [];
    this.videos = state.videos ?? [];
    this.destinations = new FolderDestinations(this);
  }

  onOpenFolderInTab = (path: string) => this.calls.push(`tab ${path}`);

  openPlayer = (entry: VideoEntry) => {
    this.calls.push(`play ${entry.path}`);
    this.playerVideo = entry;
  };

  closePlayer = () => {
    this.calls.push('close');
    this.playerVideo = null;
  };
}
