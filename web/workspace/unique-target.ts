// Free names in a target folder: clip.mp4, then clip (1).mp4, clip (2).mp4, …
// and the move that takes one without ever replacing a file.
import { normalizePath } from '../folder-data';
import { exists, isAlreadyExistsError, rename } from '../platform/fs';

/** The name split at its last "." unless that dot is its first character. */
export function splitExtension(name: string): { base: string; ext: string } {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? { base: name.slice(0, dot), ext: name.slice(dot) } : { base: name, ext: '' };
}

/** The n-th candidate for `name` in `folder`: the name itself for 0, else "base (n)ext". */
export function candidatePath(folder: string, name: string, n: number): string {
  const { base, ext } = splitExtension(name);
  return `${normalizePath(folder)}/${n === 0 ? name : `${base} (${n})${ext}`}`;
}

/** The first candidate from the `from`-th on that the existence test does not find, with its number. */
export async function firstFreeCandidate(
  folder: string,
  name: string,
  from = 0,
): Promise<{ path: string; n: number }> {
  for (let n = from; ; n++) {
    const path = candidatePath(folder, name, n);
    if (!(await exists(path))) return { path, n };
  }
}

/** The first free path for `name` in `folder`. */
export async function uniqueTargetPath(folder: string, name: string): Promise<string> {
  return (await firstFreeCandidate(folder, name)).path;
}

/**
 * Moves `source` into `folder` under the first free name and answers the new
 * path. The rename refuses an existing target atomically, so a file that
 * appears after the existence test is never replaced: the next number is
 * tried instead. Any other failure (another file system included) fails the
 * move and leaves the file where it was.
 */
export async function moveToFreeName(source: string, folder: string, name: string): Promise<string> {
  let from = 0;
  for (let attempt = 1; ; attempt++) {
    const { path, n } = await firstFreeCandidate(folder, name, from);
    try {
      await rename(source, path, { noReplace: true });
      return path;
    } catch (error) {
      // A file system that reports every name as taken must not keep the move running forever.
      if (!isAlreadyExistsError(error) || attempt >= maxRaceRetries) throw error;
      from = n + 1;
    }
  }
}

/** Names taken between the existence test and the rename, at most, before the move gives up. */
const maxRaceRetries = 100;
