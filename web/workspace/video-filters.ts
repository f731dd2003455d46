// The clip list's search and type filters, and the texts that describe them.
import { sharedText } from '../lib/shared-text';

/** The lower-case text after a name's last "." when that dot is not its first character; else "". */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}

/** Types hidden when a folder view opens. */
export const DEFAULT_HIDDEN_EXTENSIONS: readonly string[] = ['mp3', 'm4a'];

/** The clips' types, worked out in one pass: what the type filters show and filter by. */
export interface ClipTypes {
  /** Each clip's `extensionOf`, in list order. */
  extensions: string[];
  /** `extensionCounts` of the clips. */
  counts: [string, number][];
}

export function clipTypes(videos: readonly { name: string }[]): ClipTypes {
  const extensions = new Array<string>(videos.length);
  const counts = new Map<string, number>();
  for (let i = 0; i < videos.length; i++) {
    const ext = sharedText(extensionOf(videos[i]!.name));
    extensions[i] = ext;
    if (ext !== '') counts.set(ext, (counts.get(ext) ?? 0) + 1);
  }
  return { extensions, counts: [...counts].sort((a, b) => b[1] - a[1]) };
}

/**
 * Each extension of the clips with its count: largest count first, ties in the
 * order the extensions first occur. Names without an extension are not counted.
 */
export function extensionCounts(videos: readonly { name: string }[]): [string, number][] {
  return clipTypes(videos).counts;
}

/** The applied search: the text trimmed and lower-cased. */
export function appliedSearchOf(text: string): string {
  return text.trim().toLowerCase();
}

/**
 * A text as the search compares it: in lower case and composed, so that a
 * name stored with combining accents (as some systems write names) is found
 * by the same name typed with accented letters; and with the Greek final
 * sigma as the plain one, since lower case makes a capital sigma final or not
 * by the letters around it (ΟΔΟΣ typed alone would miss the name ΟΔΟΣΤ).
 */
export function searchForm(text: string): string {
  const lower = text.toLowerCase();
  // Most names are plain ASCII, which neither step changes: a search walks
  // tens of thousands of them at each applied change.
  return plainAscii.test(lower) ? lower : lower.normalize('NFC').replace(/ς/g, 'σ');
}

const plainAscii = /^[\x00-\x7f]*$/;

/** The search terms of an applied search: its pieces between runs of white space. */
export function searchTerms(applied: string): string[] {
  return applied
    .split(/\s+/)
    .filter((term) => term !== '')
    .map(searchForm);
}

/**
 * Indexes of the clips that pass the search terms (every term in the
 * name's `searchForm`, any order) and are not of a hidden type; null when every
 * clip passes. `types` are the clips' `clipTypes`. Without terms, and with
 * none of the clips' types hidden, the list is not walked at all (a folder of
 * tens of thousands of clips opens with neither).
 */
export function passingIndexes(
  videos: readonly { name: string }[],
  types: ClipTypes,
  terms: readonly string[],
  hidden: ReadonlySet<string>,
): number[] | null {
  const { extensions } = types;
  const hiding = hidden.size > 0 && types.counts.some(([ext]) => hidden.has(ext));
  if (!hiding && terms.length === 0) return null;
  const passed: number[] = [];
  for (let i = 0; i < videos.length; i++) {
    if (hiding && hidden.has(extensions[i]!)) continue;
    if (terms.length > 0) {
      const name = searchForm(videos[i]!.name);
      if (!terms.every((term) => name.includes(term))) continue;
    }
    passed.push(i);
  }
  return passed.length === videos.length ? null : passed;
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
