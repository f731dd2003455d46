// The folder index record: defaults, the overlay of stored members, the rule
// that skips an unchanged write, and the file's exact text.
import { fileInFolder } from './paths';

export const indexFileName = '.velmarinth.derur';

export const indexDescription =
  'README: An important Derur (index) file for Velmarinth (Tovaline) to keep track of folders, videos, and other metadata! deleting or modifying this file may cause data issues or unexpected behavior.';

export type JsonValue = string | number | boolean | null | JsonValue[] | { [key: string]: JsonValue };
export type JsonObject = { [key: string]: JsonValue };

/**
 * The record as the program writes it. Values read from a file are carried
 * through unchecked, and members the program does not know are kept.
 */
export interface FolderIndex {
  description: string;
  version: number;
  firstIndexed: number;
  lastIndexed: number;
  updated: number;
  totalVideos: number;
  totalFolders: number;
  destinationFolders: Record<string, JsonObject>;
  rejectDirectory: string;
  [member: string]: JsonValue;
}

export function defaultFolderIndex(now: number): FolderIndex {
  return {
    description: indexDescription,
    version: 1,
    firstIndexed: now,
    lastIndexed: now,
    updated: now,
    totalVideos: 0,
    totalFolders: 0,
    destinationFolders: {},
    rejectDirectory: '/reject',
  };
}

/** `base` overlaid with `top`: known members replaced in place, new ones appended in `top`'s order. */
export function overlay<T extends JsonObject>(base: T, top: JsonObject): T {
  // Object.fromEntries defines members, so even a "__proto__" member stays one;
  // a later entry replaces an earlier one in place.
  return Object.fromEntries([...Object.entries(base), ...Object.entries(top)]) as T;
}

/** The defaults for `now` overlaid with the members stored in the file. */
export function mergeWithDefaults(data: JsonObject, now: number): FolderIndex {
  return overlay(defaultFolderIndex(now), data);
}

/**
 * True when a write may be skipped: the file had members and every member of
 * the patch already holds the identical value. Objects and arrays never count
 * as identical.
 */
export function patchChangesNothing(data: JsonObject, merged: FolderIndex, patch: JsonObject): boolean {
  if (Object.keys(data).length === 0) return false;
  return Object.entries(patch).every(([name, value]) => {
    if (typeof value === 'object' && value !== null) return false;
    return Object.hasOwn(merged, name) && merged[name] === value;
  });
}

/** The file's text: two-space indented JSON without a newline at the end. */
export function serializeFolderIndex(index: FolderIndex): string {
  return JSON.stringify(index, null, 2);
}

export type ParsedIndex = { ok: true; data: JsonObject } | { ok: false; error: Error };

/** Parses the file's text; anything but a JSON object is unreadable. */
export function parseIndexText(text: string): ParsedIndex {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error : new Error(String(error)) };
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    return { ok: false, error: new Error('Expected a JSON object') };
  }
  return { ok: true, data: value as JsonObject };
}

export function indexFilePath(folder: string): string {
  return fileInFolder(folder, indexFileName);
}

/** Where an unreadable index is set aside at `now`. */
export function corruptBackupPath(folder: string, now: number): string {
  return `${indexFilePath(folder)}.corrupt-${now}`;
}
