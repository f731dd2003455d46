// The state and operations of one folder view: view mode, search, type
// filters, table sort, selection, the player it hosts and the flags of the
// footer, with the lists derived from them. Everything starts afresh at every
// mount; the folder's clips, sub-folders and index record belong to the tab.
import { untrack } from 'svelte';
import { syncFolderIndex, type FolderIndex } from '../folder-data';
import { startDragOut } from '../media/drag-out';
import { FolderDestinations } from './destinations/destinations.svelte';
import { FolderMedia } from '../media/folder-media.svelte';
import { createKeyRest } from '../media/key-rest';
import { openPath, revealItemInDir } from '../platform/opener';
import { recordOfUnsavedIndex } from './index-warning';
import { clampIndex, listKeyAction, type ViewMode } from './list-keys';
import { pickNextVideo, type PickedVideo } from './pick-next';
import { DebouncedSearch } from './search.svelte';
import { cycleTableSort, sortVideos, type SortKey, type TableSort } from './sort-videos';
import { gridColumns } from './grid-layout';
import type { VideoActions } from './video-actions';
import { createUpdateBatch } from '../lib/update-batch';
import { updateEntries, type EntryUpdates, type VideoEntry } from './video-entry';
import {
  DEFAULT_HIDDEN_EXTENSIONS,
  clipTypes,
  countText,
  emptyStateText,
  passingIndexes,
  searchTerms,
} from './video-filters';

/** What the workspace hands the folder view; `videos`, `folders` and `derur` are bound both ways. */
export interface FolderViewSource {
  readonly folderPath: string;
  readonly scanning: boolean;
  readonly onOpenFolderInTab?: (path: string) => void;
  videos: VideoEntry[];
  folders: string[];
  derur: FolderIndex | null;
}

/** The rename dialog's state: opened by `openRenameDialog`, shown and submitted by the dialog. */
export interface RenameDialogState {
  open: boolean;
  text: string;
  error: string;
}

/** How the list area is scrolled and focused (the grid or the table, once rendered). */
export interface ListAreaControl {
  /** Scrolls the grid so that this row is centred. */
  centreGridRow(row: number): void;
  /** Scrolls the table by the least amount that shows the row at this index. */
  showTableRow(index: number): void;
  /** Focuses the list area without scrolling. */
  focusList(): void;
  /** Focuses the search box (its text selected when asked). */
  focusSearch(select: boolean): void;
  /** Scrolls the list area to the top. */
  scrollToTop(): void;
}

/** The base name a rename starts from: the name up to its last "." unless that dot is its first character. */
export function renameBaseName(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

/** The entries' paths: `last` itself when they are the same, in the same order. */
function samePaths(entries: readonly VideoEntry[], last: readonly string[]): readonly string[] {
  if (entries.length === last.length && entries.every((entry, index) => entry.path === last[index]))
    return last;
  return entries.map((entry) => entry.path);
}

/** The longest the upkeep waits for the first screen to be painted. */
const upkeepHoldMaxMs = 1000;

/** Each path's index. */
function indexMap(paths: readonly string[]): Map<string, number> {
  const map = new Map<string, number>();
  for (let index = 0; index < paths.length; index++) map.set(paths[index]!, index);
  return map;
}

/** Whether applying the updates could change an entry's path or name. */
const movesEntries = (updates: EntryUpdates) =>
  [...updates.values()].some((fields) => 'path' in fields || 'name' in fields);

export class FolderViewState {
  viewMode: ViewMode = $state('grid');
  tableSort: TableSort | null = $state(null);
  readonly search = new DebouncedSearch();
  hiddenExtensions: ReadonlySet<string> = $state(new Set(DEFAULT_HIDDEN_EXTENSIONS));
  selectedPath: string | null = $state(null);
  selectedFolder: string | null = $state(null);
  #playerEntry: VideoEntry | null = $state.raw(null);
  /**
   * The clip in the player; the player is open while it and `playerIndex` are
   * set. Read back as the listed entry of its path, so that what arrives for
   * the clip later (statistics, probes, thumbnails) shows in the player too.
   */
  get playerVideo(): VideoEntry | null {
    const entry = this.#playerEntry;
    if (entry === null) return null;
    const index = this.indexByPath.get(entry.path);
    return index === undefined ? entry : (this.videos[index] ?? entry);
  }
  set playerVideo(entry: VideoEntry | null) {
    this.#playerEntry = entry;
  }
  /** Index of `playerVideo` in `videos` when the player was opened. */
  playerIndex: number | null = $state(null);
  /** A footer move or a rename is running. */
  footerBusy = $state(false);
  /** The footer's sorting session is on. */
  sortingSession = $state(false);
  gridColumnCount: number = $state(gridColumns(typeof window === 'undefined' ? 0 : window.innerWidth));
  readonly renameDialog: RenameDialogState = $state({ open: false, text: '', error: '' });
  /** Thumbnails, probes and statistics of this folder view's clips. */
  readonly media: FolderMedia;
  /** The rejects folder and destinations: chips, dialogs and index changes. */
  readonly destinations: FolderDestinations;
  /** Set by the view once the list area exists. */
  list: ListAreaControl | null = null;
  /** Follows the keys for the view; new thumbnail grabs wait while keys are held or come quickly. */
  readonly keyRest = createKeyRest();
  /**
   * Indexes [start, end) of the shown clips near the rendered rows; a
   * thumbnail grab for a clip outside them is dropped before it starts, or
   * stopped when it runs. Null until the list has rendered.
   */
  nearRange: [number, number] | null = null;

  /** The rendered rows moved: grabs for clips no longer near them stop. */
  setNearRange(range: [number, number] | null): void {
    this.nearRange = range;
    this.media.stopUnwantedGrabs();
  }
  /**
   * False while the first screen of the list is on its way: the upkeep that
   * it doesn't need (statistics, the index counts, probes and thumbnails
   * around the view) starts once it has been painted.
   */
  firstScreenShown = $state(true);

  constructor(readonly source: FolderViewSource) {
    this.media = new FolderMedia({
      folderPath: () => this.source.folderPath,
      videos: () => this.source.videos,
      updateVideos: (updates) => this.updateVideos(updates),
      thumbnailWanted: (entry) => this.isThumbnailWanted(entry),
      grabMayStart: () => this.keyRest.untilRest(),
    });
    this.destinations = new FolderDestinations(this);
  }

  /**
   * Set once the folder view has gone (another tab chosen, the tab closed):
   * its probes and grabs still write into the tab's clips, but its derived
   * lists no longer follow them and are not read any more.
   */
  #gone = false;
  /** The shown clips' paths as they were when the folder view went. */
  #shownWhenGone: readonly string[] = [];

  /** Whether a queued thumbnail grab for the clip should still run when its turn comes. */
  isThumbnailWanted(entry: VideoEntry): boolean {
    const range = this.nearRange;
    if (range === null || entry.path === this.selectedPath) return true;
    // The range holds a few rows of cards: looked through, no map of all the paths needed.
    const shown = this.#gone ? this.#shownWhenGone : this.shownPaths;
    for (let index = range[0]; index < range[1]; index++) if (shown[index] === entry.path) return true;
    return false;
  }

  // Answers of probes, thumbnails and statistics arrive one by one; in a large
  // folder each new list costs passes over every clip, so the answers of one
  // burst go into one new list.
  readonly #entryUpdates = createUpdateBatch<string, Partial<VideoEntry>>(
    (earlier, later) => ({ ...earlier, ...later }),
    (updates) => this.#writeUpdates(updates),
  );

  /** Replaces the listed clips by updated copies, together with the other updates of the same moment; resolves once they are listed. */
  updateVideos(updates: EntryUpdates): Promise<void> {
    return this.#entryUpdates.add(updates);
  }

  #writeUpdates(updates: EntryUpdates): void {
    const before = this.videos;
    const gone = this.#gone;
    // A gone view's map of places no longer follows the tab's list: the list is walked instead.
    const next = updateEntries(before, updates, gone ? undefined : this.indexByPath);
    if (next === before) return;
    // Updated copies keep their paths: the new list shares the old one's, unchecked.
    const paths = this.#pathsOfList.get(before);
    if (paths && !movesEntries(updates)) this.#pathsOfList.set(next, paths);
    this.videos = next;
    if (gone) return;
    // The player keeps the latest version of its clip, also once the clip leaves the list.
    const playing = this.#playerEntry;
    const index = playing && updates.has(playing.path) ? this.indexByPath.get(playing.path) : undefined;
    if (index !== undefined) this.#playerEntry = next[index] ?? playing;
  }

  get folderPath(): string {
    return this.source.folderPath;
  }
  get onOpenFolderInTab(): ((path: string) => void) | undefined {
    return this.source.onOpenFolderInTab;
  }
  get scanning(): boolean {
    return this.source.scanning;
  }
  get videos(): VideoEntry[] {
    return this.source.videos;
  }
  set videos(list: VideoEntry[]) {
    this.source.videos = list;
  }
  get folders(): string[] {
    return this.source.folders;
  }
  get derur(): FolderIndex | null {
    return this.source.derur;
  }
  set derur(record: FolderIndex | null) {
    this.source.derur = record;
  }

  // An update of entries' gathered fields (statistics, probes, thumbnails)
  // brings a new list of the same paths: what depends only on the paths and
  // names follows `listedPaths`, which stays the same array then, so such an
  // update rebuilds no filter, count or map of a large folder. A list made by
  // `updateVideos` is known to share its paths and is not even compared.
  readonly #pathsOfList = new WeakMap<readonly VideoEntry[], readonly string[]>();
  #lastListedPaths: readonly string[] = [];
  #lastShownPaths: readonly string[] = [];
  /** The listed clips' paths in order; the same array while they stay the same. */
  readonly listedPaths: readonly string[] = $derived.by(() => {
    const list = this.videos;
    let paths = this.#pathsOfList.get(list);
    if (!paths) {
      paths = samePaths(list, this.#lastListedPaths);
      this.#pathsOfList.set(list, paths);
    }
    return (this.#lastListedPaths = paths);
  });
  readonly #types = $derived.by(() => {
    void this.listedPaths;
    return clipTypes(untrack(() => this.videos));
  });
  readonly extensionCounts = $derived(this.#types.counts);
  readonly searchTerms = $derived(searchTerms(this.search.applied));
  /** Indexes in `videos` of the clips that pass the search and the type filters; null for all. */
  readonly #filteredIndexes: number[] | null = $derived.by(() =>
    passingIndexes(
      untrack(() => this.videos),
      this.#types,
      this.searchTerms,
      this.hiddenExtensions,
    ),
  );
  readonly filteredVideos: VideoEntry[] = $derived.by(() => {
    const list = this.videos;
    const indexes = this.#filteredIndexes;
    return indexes === null ? list : indexes.map((index) => list[index]!);
  });
  readonly #filteredPaths: readonly string[] = $derived.by(() => {
    const paths = this.listedPaths;
    const indexes = this.#filteredIndexes;
    return indexes === null ? paths : indexes.map((index) => paths[index]!);
  });
  /**
   * A sort by name, as indexes into the filtered list. It follows the names
   * alone, so an update of gathered fields (a probe's or a thumbnail's answer)
   * reuses it: comparing tens of thousands of names anew for each would hold
   * the page for a second at a time.
   */
  readonly #nameOrder: number[] | null = $derived.by(() => {
    const sort = this.tableSort;
    if (this.viewMode !== 'table' || sort?.key !== 'name') return null;
    void this.#filteredPaths;
    const list = untrack(() => this.filteredVideos);
    const slots = list.map((entry, index) => ({ name: entry.name, duration: null, size: null, index }));
    return sortVideos(slots, 'name', sort.desc).map((slot) => slot.index);
  });
  readonly shownVideos: VideoEntry[] = $derived.by(() => {
    const sort = this.tableSort;
    if (this.viewMode !== 'table' || sort === null || this.media.durationProbeProgress !== null)
      return this.filteredVideos;
    const list = this.filteredVideos;
    const order = this.#nameOrder;
    if (order !== null) return order.map((index) => list[index]!);
    return sortVideos(list, sort.key, sort.desc);
  });
  /** Index of each clip in the unfiltered list. */
  readonly indexByPath: ReadonlyMap<string, number> = $derived(indexMap(this.listedPaths));
  /** The shown clips' paths in order; the same array while they stay the same. */
  readonly shownPaths: readonly string[] = $derived.by(() => {
    const shown = this.shownVideos;
    if (shown === this.filteredVideos) return this.#filteredPaths;
    return (this.#lastShownPaths = samePaths(shown, this.#lastShownPaths));
  });
  /** Index of each clip in the shown list. */
  readonly shownIndexByPath: ReadonlyMap<string, number> = $derived(
    this.shownPaths === this.listedPaths ? this.indexByPath : indexMap(this.shownPaths),
  );
  /**
   * Where the selection was last made (an index in the shown list): checked
   * first, so that moving through a large folder needs no map of its paths.
   */
  #selectionHint = -1;
  /** Index of the selected clip in the shown list, or -1. */
  readonly selectionIndex: number = $derived.by(() => {
    const path = this.selectedPath;
    if (path === null) return -1;
    const hint = this.#selectionHint;
    if (this.shownPaths[hint] === path) return hint;
    return this.shownIndexByPath.get(path) ?? -1;
  });
  readonly selectedVideo: VideoEntry | null = $derived(
    this.selectionIndex >= 0 ? (this.shownVideos[this.selectionIndex] ?? null) : null,
  );
  readonly #videoCount: number = $derived(this.videos.length);
  readonly #folderCount: number = $derived(this.folders.length);
  readonly playerOpen: boolean = $derived(this.playerVideo !== null && this.playerIndex !== null);
  /** "12 of 40" while a search or a hidden type is set. */
  readonly count: string | null = $derived(
    countText(this.search.applied, this.hiddenExtensions, this.shownVideos.length, this.videos.length),
  );
  /** The empty list's message, or null when none shows. */
  readonly emptyState: string | null = $derived(
    this.shownVideos.length === 0 &&
      !this.scanning &&
      (this.search.applied !== '' || this.hiddenExtensions.size > 0)
      ? emptyStateText(this.search.text)
      : null,
  );

  // ---- selection and keys ----

  /** Selects a clip by path (a folder selection is cleared); `shownIndex`, where known, is its place in the shown list. */
  selectPath(path: string | null, shownIndex = -1): void {
    this.#selectionHint = shownIndex;
    this.selectedPath = path;
    if (path !== null) this.selectedFolder = null;
  }

  /** Selects the shown clip at an index (clamped), probing its neighbours; nothing while the player is open. */
  selectVideoAt(index: number): void {
    if (this.playerOpen) return;
    const shown = this.shownVideos;
    const at = clampIndex(index, shown.length);
    if (at === null) return;
    const entry = shown[at];
    if (!entry) return;
    this.selectPath(entry.path, at);
    void this.media.probeVideoEntry(shown[at + 1]);
    void this.media.probeVideoEntry(shown[at - 1]);
    // Also when the clip was selected already: the list may have been scrolled away from it.
    if (this.viewMode === 'grid')
      this.list?.centreGridRow(Math.floor(at / Math.max(1, this.gridColumnCount)));
    else this.list?.showTableRow(at);
  }

  /** A key press on the list; answers whether it was handled (its default is then prevented). */
  handleListKey(key: string): boolean {
    const action = listKeyAction(key, {
      view: this.viewMode,
      selected: this.selectionIndex,
      count: this.shownVideos.length,
      columns: this.gridColumnCount,
    });
    if (action === null) return false;
    switch (action.kind) {
      case 'select':
        this.selectVideoAt(action.index);
        break;
      case 'open':
        if (this.selectedVideo) this.openPlayer(this.selectedVideo);
        break;
      case 'clear':
        this.selectedPath = null;
        this.selectedFolder = null;
        break;
    }
    return true;
  }

  // ---- search, filters, sort, view ----

  /** Empties the search at once; the focus goes to the list or the search box. */
  clearSearch(focus: 'list' | 'search'): void {
    this.search.clear();
    if (focus === 'list') this.list?.focusList();
    else this.list?.focusSearch(false);
  }

  /** Enter or ArrowDown in the search box: apply now, go to the list, select the first clip when none is. */
  commitSearch(): void {
    this.search.applyNow();
    this.list?.focusList();
    if (this.selectionIndex < 0 && this.shownVideos.length > 0) this.selectVideoAt(0);
  }

  toggleExtension(ext: string): void {
    const next = new Set(this.hiddenExtensions);
    if (next.has(ext)) next.delete(ext);
    else next.add(ext);
    this.hiddenExtensions = next;
  }

  cycleTableSort(key: SortKey): void {
    this.tableSort = cycleTableSort(this.tableSort, key);
  }

  setViewMode(mode: string): void {
    if (mode === 'grid' || mode === 'table') this.viewMode = mode;
  }

  // ---- the player seam ----

  /** Opens the player on a clip of `videos`; nothing for a clip no longer listed. */
  openPlayer = (entry: VideoEntry): void => {
    const index = this.indexByPath.get(entry.path);
    if (index === undefined) return;
    this.playerVideo = entry;
    this.playerIndex = index;
  };

  /** Closes the player and ends the sorting session; the grid centres the last clip played, the table shows it. */
  closePlayer = (): void => {
    const noted = this.selectionIndex;
    this.playerVideo = null;
    this.playerIndex = null;
    this.sortingSession = false;
    if (noted < 0) return;
    if (this.viewMode === 'grid')
      this.list?.centreGridRow(Math.floor(noted / Math.max(1, this.gridColumnCount)));
    // The table followed the player while it was hidden, in whatever order the
    // list had at each step (a duration sort lets the list go unsorted while it
    // probes again): the row of the last clip played is shown where it is now.
    else this.list?.showTableRow(noted);
  };

  /** A random shown clip, leaving out `exclude` unless it is the only one. */
  pickNextVideo = (exclude?: string | null): PickedVideo<VideoEntry> | null =>
    pickNextVideo(this.shownVideos, this.indexByPath, exclude);

  /** The player's `onRequestNext`: the next clip other than the one playing. */
  requestNext = async (): Promise<PickedVideo<VideoEntry> | null> =>
    this.pickNextVideo(this.playerVideo?.path ?? null);

  /** A clip was moved away: it leaves the list (and the selection). */
  removeVideoFromList = (entry: VideoEntry): void => {
    const path = entry.path;
    this.videos = this.videos.filter((video) => video.path !== path);
    if (this.selectedPath === path) this.selectedPath = null;
  };

  /** A moved clip came back: a copy under its restored path goes in at `index`, unless that path is listed. */
  restoreVideoToList = (index: number, entry: VideoEntry, path: string): void => {
    if (this.videos.some((video) => video.path === path)) return;
    const next = [...this.videos];
    next.splice(Math.min(Math.max(index, 0), next.length), 0, { ...entry, path });
    this.videos = next;
  };

  /** Opens the rename dialog for the clip in the player, starting from its base name. */
  openRenameDialog = (): void => {
    const video = this.playerVideo;
    if (!video) return;
    this.renameDialog.text = renameBaseName(video.name);
    this.renameDialog.error = '';
    this.renameDialog.open = true;
  };

  // ---- what cards, rows and menus call ----

  readonly actions: VideoActions = {
    onPlay: (entry) => this.openPlayer(entry),
    onOpenWith: (entry) => {
      openPath(entry.path).catch((error: unknown) => console.error('Failed to open file:', error));
    },
    onReveal: (entry) => {
      revealItemInDir(entry.path).catch((error: unknown) => console.error('Failed to reveal file:', error));
    },
    onContextSelect: (entry) => this.selectPath(entry.path),
    onDragStart: (event, entry) => void startDragOut(event, entry),
    onThumbnailError: (entry) => void this.media.thumbnailLoadFailed(entry),
  };

  // ---- upkeep: call once inside the component's (or a test's) effect scope ----

  /**
   * Holds the upkeep until the first screen has been presented (the view
   * calls it as it mounts, so that a large folder's first rows show without
   * waiting for it), or for a second at most where frames don't come (a
   * hidden window); answers the function that cancels the hold.
   */
  holdUpkeepUntilPainted(): () => void {
    this.firstScreenShown = false;
    let frame = 0;
    let painted: ReturnType<typeof setTimeout> | undefined;
    const cancel = () => {
      clearTimeout(fallback);
      clearTimeout(painted);
      cancelAnimationFrame(frame);
    };
    const release = () => {
      cancel();
      this.firstScreenShown = true;
    };
    // The first frame draws the screen; the next one begins once it has been
    // presented, and a task queued there runs after that frame's own work.
    frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        painted = setTimeout(release, 0);
      });
    });
    const fallback = setTimeout(release, upkeepHoldMaxMs);
    return cancel;
  }

  /** Starts the effects that follow the folder: statistics, index counts, duration probing, selection. */
  startUpkeep(): void {
    // The view goes with its component.
    $effect(
      () => () =>
        untrack(() => {
          this.#shownWhenGone = this.shownPaths;
          this.#gone = true;
        }),
    );

    // Statistics whenever the list of clips changes (other clips, or another
    // number of them), when the view mounts and when scanning ends. Updated
    // copies of the same clips (what statistics, probes and thumbnails bring)
    // keep `listedPaths` and ask nothing again.
    let statsAskedFor: readonly string[] | null = null;
    $effect(() => {
      const paths = this.listedPaths;
      if (this.scanning || !this.firstScreenShown) {
        statsAskedFor = null;
        return;
      }
      if (paths === statsAskedFor) return;
      statsAskedFor = paths;
      untrack(() => void this.media.statFolderEntries());
    });

    // The index counts follow the whole, unfiltered lists: checked when a
    // count or the record changes, not when the clips merely get their details.
    $effect(() => {
      const videos = this.#videoCount;
      const folders = this.#folderCount;
      const derur = this.derur;
      if (this.scanning || !this.firstScreenShown) return;
      if (derur !== null && derur.totalVideos === videos && derur.totalFolders === folders) return;
      untrack(() => void this.syncCounts(videos, folders));
    });

    // Probing every duration while the table is sorted by duration.
    $effect(() => {
      const sortedByDuration = this.tableSort?.key === 'duration';
      void this.tableSort;
      void this.listedPaths;
      if (!sortedByDuration || this.scanning) {
        untrack(() => this.media.cancelDurationProbes());
        return;
      }
      untrack(() => void this.media.probeMissingDurations());
    });

    // The selected clip gets its thumbnail and media information.
    $effect(() => {
      const entry = this.selectedVideo;
      if (!entry) return;
      untrack(() => {
        void this.media.generateEntryThumbnail(entry);
        void this.media.probeVideoEntry(entry);
      });
    });

    // While the player is open the selection follows it.
    $effect(() => {
      const playing = this.playerVideo;
      if (playing && this.selectedPath !== playing.path) this.selectedPath = playing.path;
    });
  }

  private async syncCounts(totalVideos: number, totalFolders: number): Promise<void> {
    const folder = this.folderPath;
    try {
      this.derur = await syncFolderIndex(folder, { totalVideos, totalFolders });
    } catch (error) {
      const unsaved = recordOfUnsavedIndex(folder, error, { oncePerFolder: true });
      if (unsaved) this.derur = unsaved;
      else console.error('Failed to sync .derur:', error);
    }
  }
}
