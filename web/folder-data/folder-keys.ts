// Which folder keys may name a real folder. A key typed by the user or read
// from an index that others share must never reach outside the opened
// folder: "." and ".." segments and NUL are refused. Folders outside it are
// reached only through their absolute keys, which only the folder picker
// makes.
import { normalizePath, outsideKeyPrefix, resolveInFolder } from './paths';

/** The error text of a refused folder name; the program's move command uses the same words. */
export function invalidFolderNameMessage(name: string): string {
  return `Invalid folder name: ${name}`;
}

function hasUnsafeSegment(text: string): boolean {
  return text.includes('\0') || text.split('/').some((segment) => segment === '.' || segment === '..');
}

/**
 * The path of the folder that a stored key names, or null when the key must
 * not be resolved: it holds a "." or ".." segment or NUL, or it does not
 * give an absolute path here (a drive key such as D:/Archive).
 */
export function resolveFolderKey(folder: string, key: string): string | null {
  const body = key.startsWith(outsideKeyPrefix) ? key.slice(outsideKeyPrefix.length) : key;
  if (hasUnsafeSegment(body)) return null;
  const path = normalizePath(resolveInFolder(folder, key));
  if (path === '' && key.startsWith(outsideKeyPrefix)) return '/';
  return path.startsWith('/') ? path : null;
}

export type DestinationName =
  { ok: true; name: string; key: string } | { ok: false; name: string; error: string | null };

/**
 * The destination key of a typed folder name: the blanks, "/" and "\" around
 * it dropped, then "/" and the name; an inner
 * "/" makes a nested key (a/b gives /a/b). An empty name gives no key and
 * no error; a name with a "." or ".." segment or NUL gives the error text.
 */
export function destinationKeyForName(text: string): DestinationName {
  const name = text.replace(/^[\s/\\]+|[\s/\\]+$/g, '');
  if (name === '') return { ok: false, name, error: null };
  if (hasUnsafeSegment(name)) return { ok: false, name, error: invalidFolderNameMessage(name) };
  return { ok: true, name, key: `/${name}` };
}

/** A key as the user reads it: a key outside the opened folder as its plain absolute path. */
export function shownFolderKey(key: string): string {
  return key.startsWith(outsideKeyPrefix) ? key.slice(outsideKeyPrefix.length) : key;
}
