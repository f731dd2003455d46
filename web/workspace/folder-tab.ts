// One open folder tab: its folder, what the folder holds, and its index record.
import type { FolderIndex } from '../folder-data';
import { lastSegment } from './destinations/folder-chips';
import type { VideoEntry } from './video-entry';

export interface FolderTab {
  /** The folder's path exactly as it was opened; the tab's identity. */
  path: string;
  /** `tabLabel` of the path. */
  label: string;
  /** The folder's clips, in listing order (new clips found later go to the end). */
  videos: VideoEntry[];
  /** The folder's sub-folders: its normalised path, "/" and the name. */
  folders: string[];
  /** True while the folder is being listed for an open or a refresh. */
  scanning: boolean;
  /** The index record as last written or read; null until the first indexing. */
  derur: FolderIndex | null;
}

/**
 * The name shown on a tab: the last segment of the path (`lastSegment`: in a
 * path from "/", "\" is part of a folder's name), the whole path when it has
 * none, and the drive in parentheses for a drive path ("Day 1 (C:)").
 */
export function tabLabel(path: string): string {
  const last = lastSegment(path);
  const drive = /^[A-Za-z]:/.exec(path);
  return drive ? `${last} (${drive[0]})` : last;
}
