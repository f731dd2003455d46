// The workspace's state and operations: the folder tabs, the selected tab,
// the recent locations, and opening, refreshing, watching and closing folders.
import { SvelteMap } from 'svelte/reactivity';
import { syncFolderIndex, type FolderIndex } from '../folder-data';
import { pickFolder } from '../platform/dialog';
import { readDir, watch, type DirEntry, type WatchEvent } from '../platform/fs';
import { homeDir } from '../platform/path';
import { loadBlurhashManifest } from '../media/manifest';
import { getLastFolder, setLastFolder } from '../shell/settings/settings.svelte';
import { tabLabel, type FolderTab } from './folder-tab';
import { updateEntries, type VideoEntry } from './video-entry';
import { countClips, listFolderEntries, syncChange } from './folder-listing';
import { recordOfUnsavedIndex } from './index-warning';
import { isAbsolutePath, resolvePastedPath } from './pasted-path';
import { createRecentsStore, type RecentsStore } from './recents';
import {
  isRecognisedName,
  recognisedExtensionsFor,
  webViewTypeTest,
  type MediaTypeTest,
} from './recognised-types';

/** The selected value of the home tab. */
export const homeTab = 'home';

/** Debounce of the folder watcher's events. */
export const watchDelayMs = 500;

/** False for accesses and for events that concern only dot-files (the program's own index and log). */
export function isRelevantWatchEvent(event: WatchEvent): boolean {
  if (event.kind === 'access') return false;
  return event.paths.some((path) => {
    const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
    return !name.startsWith('.');
  });
}

/**
 * An open tab's state. A class, so that the tab list's deep state leaves it
 * alone: its lists are replaced as a whole, never proxied field by field.
 */
class OpenFolderTab implements FolderTab {
  readonly path: string;
  readonly label: string;
  videos: VideoEntry[] = $state.raw([]);
  folders: string[] = $state.raw([]);
  scanning: boolean = $state(true);
  derur: FolderIndex | null = $state.raw(null);

  constructor(path: string) {
    this.path = path;
    this.label = tabLabel(path);
  }
}

type WatchStart = { stop: () => void } | { error: unknown };

export interface WorkspaceOptions {
  /** The media-type test that decides which files are clips (the web view's own by default). */
  typeTest?: MediaTypeTest;
  /** The recent locations' store (userData.json by default). */
  recents?: RecentsStore;
}

export class Workspace {
  tabs: FolderTab[] = $state([]);
  /** "home" or the selected tab's path. */
  selected: string = $state(homeTab);
  /** How many times the stored thumbnails were deleted: the folder view then asks again around its view. */
  thumbnailsForgotten = $state(0);
  /** The recent locations as last answered by the store, newest first. */
  recents: string[] = $state([]);
  /** Clips in each recent location: a number, or null when it couldn't be listed. */
  readonly recentCounts = new SvelteMap<string, number | null>();
  readonly anyScanning: boolean = $derived(this.tabs.some((tab) => tab.scanning));

  readonly recognisedExtensions: ReadonlySet<string>;
  private readonly recentsStore: RecentsStore;
  private readonly watchers = new Map<string, () => void>();
  private readonly syncsRunning = new Set<string>();
  private readonly syncsPending = new Set<string>();
  /** Opens under way, so that two opens of one path give one tab. */
  private readonly opening = new Map<string, Promise<boolean>>();
  private readonly counting = new Set<string>();
  private destroyed = false;

  constructor(options: WorkspaceOptions = {}) {
    this.recognisedExtensions = recognisedExtensionsFor(options.typeTest ?? webViewTypeTest());
    this.recentsStore = options.recents ?? createRecentsStore();
  }

  readonly isClipName = (name: string) => isRecognisedName(name, this.recognisedExtensions);

  tabFor(path: string): FolderTab | undefined {
    return this.tabs.find((tab) => tab.path === path);
  }

  /** Shows the stored recent locations. */
  async loadRecents(): Promise<void> {
    try {
      this.showRecents(await this.recentsStore.get());
    } catch (error) {
      console.error('Failed to read recent locations:', error);
    }
  }

  private showRecents(list: string[]): void {
    this.recents = list;
    for (const path of list) {
      if (this.recentCounts.has(path) || this.counting.has(path)) continue;
      this.counting.add(path);
      void this.countRecent(path);
    }
  }

  private async countRecent(path: string): Promise<void> {
    let count: number | null = null;
    try {
      if (isAbsolutePath(path)) count = countClips(await readDir(path), this.isClipName);
    } catch {
      count = null;
    }
    this.recentCounts.set(path, count);
  }

  async removeRecent(path: string): Promise<void> {
    try {
      this.showRecents(await this.recentsStore.remove(path));
    } catch (error) {
      console.error('Failed to update recent locations:', error);
    }
  }

  /**
   * Opens a folder in a tab (the picker asks for one without a path); answers
   * whether a tab for it is open and selected afterwards.
   */
  async openFolder(given?: string): Promise<boolean> {
    let path = given;
    if (path === undefined) {
      let picked: unknown;
      try {
        picked = await pickFolder({ defaultPath: (await getLastFolder()) ?? undefined });
      } catch (error) {
        console.error('Failed to pick folder:', error);
        return false;
      }
      if (typeof picked !== 'string' || picked === '') return false;
      path = picked;
    }
    if (this.tabFor(path)) {
      this.selected = path;
      return true;
    }
    const running = this.opening.get(path);
    if (running) return running;
    const opened = this.openNew(path, given === undefined);
    this.opening.set(path, opened);
    // A failed open adds no tab: the path is free again once it has answered
    // (unless a later open of it is under way by then).
    const done = () => {
      if (this.opening.get(path) === opened) this.opening.delete(path);
    };
    opened.then(done, done);
    return opened;
  }

  /** The home tab's "Open": the trimmed text, with "~" and "file://" turned into absolute paths. */
  async openPastedPath(text: string): Promise<boolean> {
    const trimmed = text.trim();
    if (trimmed === '') return false;
    let path: string | null = null;
    try {
      path = await resolvePastedPath(trimmed, homeDir);
    } catch (error) {
      console.error('Failed to find the home folder:', error);
    }
    return this.openFolder(path ?? trimmed);
  }

  private async openNew(path: string, fromPicker: boolean): Promise<boolean> {
    // The watch starts with the listing, so a change made while the folder is
    // listed or indexed is seen: it marks a sync that runs once the listing is applied.
    const watching = isAbsolutePath(path) ? this.startWatch(path) : null;
    let entries: DirEntry[];
    try {
      if (!isAbsolutePath(path)) throw new Error(`not an absolute folder path: ${path}`);
      entries = await readDir(path);
    } catch (error) {
      console.error('Failed to read folder:', error);
      void watching?.then((outcome) => 'stop' in outcome && outcome.stop());
      if (!fromPicker) await this.removeRecent(path);
      return false;
    }
    const tab = new OpenFolderTab(path);
    this.tabs.push(tab);
    // From here the tab answers a second open of the path; closed while it is
    // still indexed, the path opens anew rather than waiting for this open.
    this.opening.delete(path);
    this.selected = path;
    this.applyListing(tab, entries);
    // The clips just listed give the recent location's count: no second listing or pass.
    if (!this.recentCounts.has(path)) this.recentCounts.set(path, tab.videos.length);
    // The folder is remembered while it is indexed; neither waits for the other.
    await Promise.all([
      this.remember(path),
      this.indexFolderTab(tab, false).then(() => this.applyBlurhashManifest(tab)),
    ]);
    if (watching) void this.registerWatch(path, watching);
    return true;
  }

  /** The picker's next starting folder, and the front of the recent locations. */
  private async remember(path: string): Promise<void> {
    await setLastFolder(path);
    try {
      this.showRecents(await this.recentsStore.add(path));
    } catch (error) {
      // The folder opens even when the recent locations can't be saved.
      console.error('Failed to update recent locations:', error);
    }
  }

  private applyListing(tab: FolderTab, entries: readonly DirEntry[]): void {
    const listed = listFolderEntries(tab.path, entries, this.isClipName, tab.videos);
    tab.folders = listed.folders;
    tab.videos = listed.videos;
    tab.scanning = false;
    if (this.syncsPending.has(tab.path)) void this.syncFolder(tab.path);
  }

  private async indexFolderTab(tab: FolderTab, force: boolean): Promise<void> {
    try {
      tab.derur = await syncFolderIndex(
        tab.path,
        { totalVideos: tab.videos.length, totalFolders: tab.folders.length },
        { force },
      );
    } catch (error) {
      console.error('Failed to initialize folder:', error);
      const unsaved = recordOfUnsavedIndex(tab.path, error, { oncePerFolder: true });
      if (unsaved) tab.derur = unsaved;
    }
  }

  private async applyBlurhashManifest(tab: FolderTab): Promise<void> {
    try {
      const manifest = await loadBlurhashManifest(tab.path);
      if (Object.keys(manifest).length === 0) return;
      const updates = new Map<string, Partial<VideoEntry>>();
      for (const entry of tab.videos) {
        const hash = manifest[entry.name];
        if (typeof hash === 'string' && hash !== '') updates.set(entry.path, { blurhash: hash });
      }
      tab.videos = updateEntries(tab.videos, updates);
    } catch (error) {
      console.error('Failed to load thumbnail manifest:', error);
    }
  }

  /** The tab menu's "Refresh": lists the folder again and re-indexes it. */
  async refreshFolder(path: string): Promise<void> {
    const tab = this.tabFor(path);
    if (!tab || tab.scanning) return;
    tab.scanning = true;
    let entries: DirEntry[];
    try {
      entries = await readDir(path);
    } catch (error) {
      console.error('Failed to refresh folder:', error);
      tab.scanning = false;
      if (this.syncsPending.has(path)) void this.syncFolder(path);
      return;
    }
    this.applyListing(tab, entries);
    await this.indexFolderTab(tab, true);
    await this.applyBlurhashManifest(tab);
  }

  private startWatch(path: string): Promise<WatchStart> {
    return watch(
      path,
      (event) => {
        if (isRelevantWatchEvent(event)) void this.syncFolder(path);
      },
      { delayMs: watchDelayMs },
    ).then(
      (stop) => ({ stop }),
      (error: unknown) => ({ error }),
    );
  }

  private async registerWatch(path: string, started: Promise<WatchStart>): Promise<void> {
    const outcome = await started;
    if ('error' in outcome) {
      console.error('Failed to watch folder:', outcome.error);
      return;
    }
    // Closed in the meantime, or watched already: one watcher per path at most.
    if (this.destroyed || !this.tabFor(path) || this.watchers.has(path)) {
      outcome.stop();
      return;
    }
    this.watchers.set(path, outcome.stop);
  }

  /** Starts keeping the tab in step with the disk (nothing when it is watched already). */
  async watchFolder(path: string): Promise<void> {
    if (this.watchers.has(path)) return;
    await this.registerWatch(path, this.startWatch(path));
  }

  /**
   * Brings the tab's clips and sub-folders in step with the disk. One sync
   * runs per path at a time; changes that arrive meanwhile, or while the tab
   * is being listed, get exactly one more pass.
   */
  async syncFolder(path: string): Promise<void> {
    const tab = this.tabFor(path);
    if (!tab) {
      if (this.opening.has(path)) this.syncsPending.add(path);
      return;
    }
    if (tab.scanning || this.syncsRunning.has(path)) {
      this.syncsPending.add(path);
      return;
    }
    this.syncsRunning.add(path);
    try {
      do {
        this.syncsPending.delete(path);
        // The page moves and renames clips while the folder is read; what it changed
        // meanwhile is not undone by a listing taken before.
        const listedFrom = tab.videos;
        const entries = await readDir(path);
        const current = this.tabFor(path);
        if (!current) break;
        if (current.scanning) {
          // A refresh started meanwhile: its end runs this pass again.
          this.syncsPending.add(path);
          break;
        }
        const change = syncChange(
          current,
          listFolderEntries(path, entries, this.isClipName, current.videos),
          current === tab ? listedFrom : current.videos,
        );
        if (change.videos) {
          current.videos = change.videos;
          void this.applyBlurhashManifest(current);
        }
        if (change.folders) current.folders = change.folders;
      } while (this.syncsPending.has(path));
    } catch (error) {
      console.error('Failed to sync folder:', error);
    } finally {
      this.syncsRunning.delete(path);
    }
  }

  stopWatching(path: string): void {
    this.watchers.get(path)?.();
    this.watchers.delete(path);
    this.syncsRunning.delete(path);
    this.syncsPending.delete(path);
  }

  closeFolderTab(path: string): void {
    this.stopWatching(path);
    const index = this.tabs.findIndex((tab) => tab.path === path);
    if (index < 0) return;
    this.tabs.splice(index, 1);
    if (this.selected === path) this.selected = this.tabs.at(-1)?.path ?? homeTab;
  }

  /** Forgets the thumbnail of every open clip (after the stored thumbnails were deleted). */
  forgetThumbnails(): void {
    for (const tab of this.tabs) {
      const updates = new Map<string, Partial<VideoEntry>>();
      for (const entry of tab.videos) if (entry.thumb !== null) updates.set(entry.path, { thumb: null });
      tab.videos = updateEntries(tab.videos, updates);
    }
    this.thumbnailsForgotten++;
  }

  /** Stops every watcher; the workspace page is going away. */
  destroy(): void {
    this.destroyed = true;
    for (const path of [...this.watchers.keys()]) this.stopWatching(path);
  }
}
