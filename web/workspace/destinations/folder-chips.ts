// The folder kinds the chips, the sidebar and the footer show, derived from
// the folder's index record: its rejects folder, its destinations (in stored
// order) and every other folder as a plain one.
import {
  normalizePath,
  outsideKeyPrefix,
  relativeToFolder,
  resolveFolderKey,
  type FolderIndex,
  type JsonValue,
} from '../../folder-data';

export type ChipKind = 'rejects' | 'destination' | 'plain';

export interface FolderChip {
  /** The folder's normalised path. */
  path: string;
  kind: ChipKind;
}

export const defaultRejectsKey = '/reject';

/** The rejects folder key: the record's `rejectDirectory` when it is a text, else "/reject". */
export function rejectsKeyOf(derur: FolderIndex | null): string {
  const value: JsonValue | undefined = derur?.rejectDirectory;
  return typeof value === 'string' ? value : defaultRejectsKey;
}

/** The destination keys in stored order (none when the member is missing or not an object). */
export function destinationKeysOf(derur: FolderIndex | null): string[] {
  const value: JsonValue | undefined = derur?.destinationFolders;
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? Object.keys(value) : [];
}

/** The rejects folder's path, or null when its stored key must not be resolved. */
export function rejectsPathOf(folderPath: string, derur: FolderIndex | null): string | null {
  return resolveFolderKey(folderPath, rejectsKeyOf(derur));
}

/**
 * The rejects chip first, then one chip per destination in stored order.
 * A destination that is the rejects folder, or whose key must not be
 * resolved, has no chip (the index data still lists its key); nor has a key
 * that names a folder already shown (an index that holds one folder as
 * "/Keep" and as its absolute key, say): a folder is one chip.
 */
export function folderChipsOf(folderPath: string, derur: FolderIndex | null): FolderChip[] {
  const rejectsPath = rejectsPathOf(folderPath, derur);
  const chips: FolderChip[] = rejectsPath === null ? [] : [{ path: rejectsPath, kind: 'rejects' }];
  const shown = new Set(chips.map((chip) => chip.path));
  for (const key of destinationKeysOf(derur)) {
    const path = resolveFolderKey(folderPath, key);
    if (path === null || shown.has(path)) continue;
    shown.add(path);
    chips.push({ path, kind: 'destination' });
  }
  return chips;
}

/** The kind of any folder: the rejects folder, a connected destination, or plain. */
export function chipKindOf(path: string, folderPath: string, derur: FolderIndex | null): ChipKind {
  const normalized = normalizePath(path);
  if (normalized === rejectsPathOf(folderPath, derur)) return 'rejects';
  const key = relativeToFolder(folderPath, normalized);
  return destinationKeysOf(derur).includes(key) ? 'destination' : 'plain';
}

/** True when the folder is known not to exist: listing done and not among the direct sub-folders. */
export function isNotCreated(path: string, folders: readonly string[], scanning: boolean): boolean {
  if (scanning) return false;
  const normalized = normalizePath(path);
  return !folders.some((folder) => normalizePath(folder) === normalized);
}

/**
 * The last non-empty piece between separators, or the whole text when it
 * has none. Separators are "/" and "\", except in a POSIX path or key
 * (beginning with "/" or "file://"), where "\" is part of a name.
 */
export function lastSegment(text: string): string {
  const posix = text.startsWith('/') || text.startsWith(outsideKeyPrefix);
  const pieces = text.split(posix ? '/' : /[/\\]/).filter((piece) => piece !== '');
  return pieces.at(-1) ?? text;
}
