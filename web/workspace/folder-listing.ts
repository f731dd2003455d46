// Turning a folder listing into the tab's sub-folders and clips.
import type { DirEntry } from '../platform/fs';
import { normalizePath } from '../folder-data';
import { createVideoEntry, type VideoEntry } from './video-entry';

export interface FolderListing {
  folders: string[];
  videos: VideoEntry[];
}

/** Joins a name to a normalised folder path ("/" itself normalises to ""). */
export const childPath = (base: string, name: string) => `${base}/${name}`;

/**
 * The folder's sub-folders and clips in listing order. Only regular files (or
 * links to one) with a recognised name are clips, so a FIFO or socket named
 * like a clip is left out. A clip already in `previous` (same name) is reused
 * with everything it has gathered.
 */
export function listFolderEntries(
  folder: string,
  entries: readonly DirEntry[],
  isClipName: (name: string) => boolean,
  previous: readonly VideoEntry[] = [],
): FolderListing {
  const base = normalizePath(folder);
  const known = previous.length > 0 ? new Map(previous.map((entry) => [entry.name, entry])) : null;
  const folders: string[] = [];
  const videos: VideoEntry[] = [];
  for (const entry of entries) {
    if (entry.isDirectory) folders.push(childPath(base, entry.name));
    else if (entry.isFile && isClipName(entry.name)) {
      videos.push(known?.get(entry.name) ?? createVideoEntry(entry.name, childPath(base, entry.name)));
    }
  }
  return { folders, videos };
}

/** Clips among the entries of a listing (what a recent location's count shows). */
export function countClips(entries: readonly DirEntry[], isClipName: (name: string) => boolean): number {
  let count = 0;
  for (const entry of entries) if (entry.isFile && isClipName(entry.name)) count++;
  return count;
}

export interface SyncChange {
  /** The new clip list, or null when the clips did not change. */
  videos: VideoEntry[] | null;
  /** The new sub-folder list, or null when it holds the same paths. */
  folders: string[] | null;
}

/**
 * What one watcher pass changes: clips that stay keep their place, new ones
 * go to the end in listing order; the sub-folders are replaced when they
 * differ as sets. `listedFrom` is the clip list as it was when the folder was
 * read (the current one when not given): a clip the page took out of the list
 * or put into it since (a move, a rename, an undo) is left as the page has it,
 * since the listing may predate that change.
 */
export function syncChange(
  current: { videos: readonly VideoEntry[]; folders: readonly string[] },
  listed: FolderListing,
  listedFrom: readonly VideoEntry[] = current.videos,
): SyncChange {
  const listedPaths = new Set(listed.videos.map((entry) => entry.path));
  const currentPaths = new Set(current.videos.map((entry) => entry.path));
  const earlierPaths =
    listedFrom === current.videos ? currentPaths : new Set(listedFrom.map((entry) => entry.path));
  const kept = current.videos.filter((entry) => listedPaths.has(entry.path) || !earlierPaths.has(entry.path));
  const added = listed.videos.filter(
    (entry) => !currentPaths.has(entry.path) && !earlierPaths.has(entry.path),
  );
  const videos = kept.length !== current.videos.length || added.length > 0 ? [...kept, ...added] : null;

  const currentFolders = new Set(current.folders);
  const foldersDiffer =
    listed.folders.length !== current.folders.length ||
    listed.folders.some((path) => !currentFolders.has(path));
  return { videos, folders: foldersDiffer ? [...listed.folders] : null };
}
