// The page's record of one clip. Entries are mutable and shared by reference:
// the tab, the folder view and the player see the same record, and fields
// filled in place (statistics, probes, thumbnails) show everywhere.
export interface VideoEntry {
  /** The file name. */
  name: string;
  /** The folder's path, "/" and the name. */
  path: string;
  /** The extension in upper case; empty without one. */
  format: string;
  /** Bytes; null until the folder statistics arrive. */
  size: number | null;
  created: Date | null;
  modified: Date | null;
  readOnly: boolean | null;
  /** Seconds; null while unknown. */
  duration: number | null;
  width: number | null;
  height: number | null;
  /** URL of the thumbnail file. */
  thumb: string | null;
  blurhash: string | null;
}
