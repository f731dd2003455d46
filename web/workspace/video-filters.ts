// The clip list's search and type filters, and the texts that describe them.

/** The lower-case text after a name's last "." when that dot is not its first character; else "". */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}

/** Types hidden when a folder view opens. */
export const DEFAULT_HIDDEN_EXTENSIONS: readonly string[] = ['mp3', 'm4a'];

/**
 * Each extension of the clips with its count: largest count first, ties in the
 * order the extensions first occur. Names without an extension are not counted.
 */
export function extensionCounts(videos: readonly { name: string }[]): [string, number][] {
  const counts = new Map<string, number>();
  for (const video of videos) {
    const ext = extensionOf(video.name);
    if (ext !== '') counts.set(ext, (counts.get(ext) ?? 0) + 1);
  }
  return [...counts].sort((a, b) => b[1] - a[1]);
}

/** The applied search: the text trimmed and lower-cased. */
export function appliedSearchOf(text: string): string {
  return text.trim().toLowerCase();
}

/** The search terms of an applied search: its pieces between runs of white space. */
export function searchTerms(applied: string): string[] {
  return applied.split(/\s+/).filter((term) => term !== '');
}

/**
 * The clips that pass the search terms (every term in the lower-case name, any
 * order) and are not of a hidden type. With neither, the list itself.
 */
export function filterVideos<T extends { name: string }>(
  videos: T[],
  terms: readonly string[],
  hidden: ReadonlySet<string>,
): T[] {
  if (terms.length === 0 && hidden.size === 0) return videos;
  return videos.filter((video) => {
    if (hidden.size > 0 && hidden.has(extensionOf(video.name))) return false;
    const name = video.name.toLowerCase();
    return terms.every((term) => name.includes(term));
  });
}

/** The message of an empty filtered list. */
export function emptyStateText(searchText: string): string {
  const text = searchText.trim();
  return text !== '' ? `No videos match "${text}"` : 'All file types are hidden';
}

/** "shown of all" while a search or a hidden type is set; null otherwise. */
export function countText(
  applied: string,
  hidden: ReadonlySet<string>,
  shown: number,
  all: number,
): string | null {
  return applied !== '' || hidden.size > 0 ? `${shown} of ${all}` : null;
}
