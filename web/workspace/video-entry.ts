// The page's record of one clip. Entries are never changed in place: as
// statistics, probes and thumbnails arrive, an updated copy replaces the entry
// and a new list replaces the folder's list (`updateEntries`). The lists are
// kept out of deep reactivity, so that a folder of tens of thousands of clips
// costs one signal, not one per field of every entry.
import { sharedText } from '../lib/shared-text';

export interface VideoEntry {
  /** The file name. */
  name: string;
  /** The folder's normalised path, "/" and the name. */
  path: string;
  /** The extension in upper case ("MP4"), or "" for a name without one. */
  format: string;
  /** Bytes; null until the folder's statistics were merged. */
  size: number | null;
  /**
   * Milliseconds since the epoch; null until the folder's statistics were
   * merged. Numbers, not Date objects: a large folder holds two per clip.
   */
  created: number | null;
  modified: number | null;
  readOnly: boolean | null;
  /** Seconds; null while unknown or when the probes found none. */
  duration: number | null;
  /** Pixels; null while unknown (a 0 is never stored). */
  width: number | null;
  height: number | null;
  /** URL of the cached thumbnail image. */
  thumb: string | null;
  blurhash: string | null;
}

/**
 * The text after the last "." of a name when that dot is not its first
 * character, else null (no extension: "noext", ".hidden").
 */
export function extensionOf(name: string): string | null {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1) : null;
}

/** A new entry with every gathered field empty. */
export function createVideoEntry(name: string, path: string): VideoEntry {
  return {
    name,
    path,
    format: sharedText((extensionOf(name) ?? '').toUpperCase()),
    size: null,
    created: null,
    modified: null,
    readOnly: null,
    duration: null,
    width: null,
    height: null,
    thumb: null,
    blurhash: null,
  };
}

/** Changes to entries' gathered fields, by path. */
export type EntryUpdates = ReadonlyMap<string, Partial<VideoEntry>>;

/**
 * The list with each entry named in `updates` replaced by an updated copy;
 * the list itself when no entry's value changes. With `indexByPath`, the
 * place of each path in this list, only the updated entries are visited (a
 * probe's answer in a folder of 60,000 clips then costs no walk over them).
 */
export function updateEntries(
  list: VideoEntry[],
  updates: EntryUpdates,
  indexByPath?: ReadonlyMap<string, number>,
): VideoEntry[] {
  if (updates.size === 0) return list;
  const places = indexByPath ? placesOf(list, updates, indexByPath) : null;
  let next: VideoEntry[] | null = null;
  const count = places ? places.length : list.length;
  for (let i = 0; i < count; i++) {
    const index = places ? places[i]! : i;
    const entry = list[index]!;
    const update = updates.get(entry.path);
    if (!update || !changes(entry, update)) continue;
    next ??= list.slice();
    next[index] = { ...entry, ...update };
  }
  return next ?? list;
}

/** The places of the updated paths in the list; null when the map doesn't belong to the list. */
function placesOf(
  list: readonly VideoEntry[],
  updates: EntryUpdates,
  indexByPath: ReadonlyMap<string, number>,
): number[] | null {
  if (indexByPath.size !== list.length) return null;
  const places: number[] = [];
  for (const path of updates.keys()) {
    const index = indexByPath.get(path);
    if (index === undefined) continue;
    if (list[index]?.path !== path) return null;
    places.push(index);
  }
  return places;
}

function changes(entry: VideoEntry, update: Partial<VideoEntry>): boolean {
  for (const key of Object.keys(update) as (keyof VideoEntry)[]) if (entry[key] !== update[key]) return true;
  return false;
}
