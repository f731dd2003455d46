// The page's record of one clip. Entries are shared by reference between the
// tab, the folder view and the player, and filled in place as statistics,
// probes and thumbnails arrive.

export interface VideoEntry {
  /** The file name. */
  name: string;
  /** The folder's normalised path, "/" and the name. */
  path: string;
  /** The extension in upper case ("MP4"), or "" for a name without one. */
  format: string;
  /** Bytes; null until the folder's statistics were merged. */
  size: number | null;
  created: Date | null;
  modified: Date | null;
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
    format: (extensionOf(name) ?? '').toUpperCase(),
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
