// Path helpers shared by the whole page: one spelling per folder, folder keys
// relative to the opened folder, and their resolution back to paths.
//
// A path that begins with "/" is a POSIX path: "\" is an ordinary character of
// its names and is kept. Any other path (C:\Clips, \\server\share) uses "\" as
// a separator, which becomes "/".

/** Prefix of the key of a POSIX folder outside the opened folder. */
export const outsideKeyPrefix = 'file://';

/** Canonical spelling: "/" separators (except in POSIX paths), no separator at the end. */
export function normalizePath(path: string): string {
  const slashed = path.startsWith('/') ? path : path.replaceAll('\\', '/');
  let end = slashed.length;
  while (end > 0 && slashed[end - 1] === '/') end--;
  return slashed.slice(0, end);
}

/** True for a path that begins with a drive letter, a colon and "/". */
export function isDrivePath(path: string): boolean {
  return /^[A-Za-z]:\//.test(path);
}

/**
 * Folder key of `path` seen from `folder`: "/" for the folder itself, "/" and
 * the relative path for a folder inside it, otherwise an absolute key: a drive
 * path as it is, a POSIX path behind "file://" so that it can never be read
 * back as a folder inside the opened one.
 */
export function relativeToFolder(folder: string, path: string): string {
  const base = normalizePath(folder);
  const target = normalizePath(path);
  if (target === base) return '/';
  if (target.startsWith(`${base}/`)) return target.slice(base.length);
  // The root "/" normalises to "": its key is "file:///".
  if (path.startsWith('/')) return outsideKeyPrefix + (target === '' ? '/' : target);
  return target;
}

/** Path of the folder that `key` names, seen from `folder`. */
export function resolveInFolder(folder: string, key: string): string {
  const base = normalizePath(folder);
  if (key.startsWith(outsideKeyPrefix)) {
    const absolute = normalizePath(key.slice(outsideKeyPrefix.length));
    return absolute === '' ? '/' : absolute;
  }
  const normalized = normalizePath(key);
  if (isDrivePath(normalized)) return normalized;
  // The key "/" normalises to "" and so gives the folder and one "/".
  return normalized.startsWith('/') ? base + normalized : `${base}/${normalized}`;
}

/** Joins a file name to a folder's normalised path. */
export function fileInFolder(folder: string, name: string): string {
  return `${normalizePath(folder)}/${name}`;
}
