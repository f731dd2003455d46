// What the sidebar shows, worked out from the folder's state: which of its
// views applies, the index data's lines, the activity list and the forms in
// which keys and times appear. Values read from files are taken as they come
// (a hand-edited index or log may hold anything) and never break a view.
import {
  activityActions,
  outsideKeyPrefix,
  relativeToFolder,
  shownFolderKey,
  type ActivityEntry,
  type FolderIndex,
} from '../../folder-data';
import { formatClockTime, formatLongDateTime, formatNumericDateTime } from '../../lib/date-forms';
import { shownName } from '../../lib/shown-name';
import { destinationKeysOf, rejectsKeyOf } from '../destinations/folder-chips';

export type SidebarState = 'clip' | 'folder' | 'scanning' | 'overview';

export function sidebarState(view: {
  selectedVideo: unknown;
  selectedFolder: string | null;
  scanning: boolean;
}): SidebarState {
  if (view.selectedVideo) return 'clip';
  if (view.selectedFolder !== null) return 'folder';
  return view.scanning ? 'scanning' : 'overview';
}

/** A destination key in the index data's list: without its leading "/", an outside one as its plain path. */
export function shownKey(key: string): string {
  if (key.startsWith(outsideKeyPrefix) || key === '/') return shownFolderKey(key);
  return key.startsWith('/') ? key.slice(1) : key;
}

/** "Relative" of a folder: its key ("/" for the opened folder), an outside folder as its plain path. */
export function relativeShown(folderPath: string, path: string): string {
  const key = relativeToFolder(folderPath, path);
  return key === '' ? '/' : shownFolderKey(key);
}

const notAvailable = 'N/A';

function countShown(value: unknown): string {
  return typeof value === 'number' && Number.isFinite(value) ? String(value) : notAvailable;
}

function indexTimeShown(value: unknown): string {
  if (value === 0) return notAvailable;
  return formatNumericDateTime(value) ?? notAvailable;
}

export interface IndexData {
  totalVideos: string;
  totalFolders: string;
  rejectsKey: string;
  destinationKeys: string[];
  firstIndexed: string;
  lastIndexed: string;
}

/** The "Index data" lines of the folder's record ("N/A" for what the record lacks). */
export function indexData(derur: FolderIndex | null): IndexData {
  return {
    totalVideos: countShown(derur?.totalVideos),
    totalFolders: countShown(derur?.totalFolders),
    rejectsKey: rejectsKeyOf(derur),
    destinationKeys: destinationKeysOf(derur),
    firstIndexed: indexTimeShown(derur?.firstIndexed),
    lastIndexed: indexTimeShown(derur?.lastIndexed),
  };
}

/** The entries the activity list shows: all of them when the filter is empty, else those of its actions. */
export function filteredActivity(
  recent: readonly ActivityEntry[],
  filter: readonly string[],
): ActivityEntry[] {
  if (filter.length === 0) return [...recent];
  const wanted = new Set(filter);
  return recent.filter((entry) => wanted.has(entry.action));
}

export const allActivityActions: string[] = [...activityActions];

// A log entry's texts as the screen shows them: names that are not UTF-8 with U+FFFD.
const text = (value: unknown): string | null =>
  value === undefined || value === null
    ? null
    : shownName(typeof value === 'string' ? value : JSON.stringify(value));

export interface ActivityRow {
  /** 24-hour hours and minutes, or "--:--" for an entry without a valid time. */
  time: string;
  /** The long date and time for the tooltip, or null without a valid time. */
  when: string | null;
  text: string;
  message: string;
  from: string | null;
  to: string | null;
}

/** One line of the activity list. */
export function activityRow(entry: ActivityEntry): ActivityRow {
  const message = text(entry.message) ?? '';
  const from = text(entry.from);
  const to = text(entry.to);
  return {
    time: formatClockTime(entry.timestamp) ?? '--:--',
    when: formatLongDateTime(entry.timestamp),
    text: entry.action === 'sort' ? 'Sorted file' : message,
    message,
    from: from !== null && to !== null ? from : null,
    to: from !== null && to !== null ? to : null,
  };
}
