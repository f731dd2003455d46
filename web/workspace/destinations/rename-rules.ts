// The rules of the rename dialog: which names are refused, which extension a
// clip keeps, and where the renamed file goes.
import { normalizePath } from '../../folder-data';
import { extensionOf } from '../video-entry';

/** Characters no new clip name may hold, in the order the message lists them. */
export const forbiddenNameCharacters = ['\\', '/', ':', '*', '?', '"', '<', '>', '|'] as const;

export const forbiddenNameMessage = `A name cannot contain any of these characters:${forbiddenNameCharacters
  .map((c) => ` ${c}`)
  .join('')}`;

export const nameTakenMessage = 'A file with that name already exists';

/** The extension a renamed clip keeps, with its dot; "" for a name without one. */
export function keptExtension(name: string): string {
  const ext = extensionOf(name);
  return ext === null ? '' : `.${ext}`;
}

/** The name without its extension: what the rename field offers. */
export function baseNameOf(name: string): string {
  return name.slice(0, name.length - keptExtension(name).length);
}

/** The folder of a file's path, normalised; in a POSIX path "\" belongs to the name. */
export function parentFolderOf(path: string): string {
  const cut = path.startsWith('/')
    ? path.lastIndexOf('/')
    : Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return normalizePath(cut < 0 ? '' : path.slice(0, cut));
}

export type RenamePlan =
  | { kind: 'nothing' }
  | { kind: 'refused'; error: string }
  | { kind: 'unchanged' }
  | { kind: 'rename'; name: string; target: string };

/**
 * What submitting `text` for the clip means: nothing for a blank text, the
 * forbidden-characters error, no change when the name stays the same, or
 * the new name (the text trimmed and the clip's extension) and its path.
 */
export function planRename(clip: { name: string; path: string }, text: string): RenamePlan {
  const typed = text.trim();
  if (typed === '') return { kind: 'nothing' };
  if (forbiddenNameCharacters.some((c) => typed.includes(c))) {
    return { kind: 'refused', error: forbiddenNameMessage };
  }
  const name = typed + keptExtension(clip.name);
  if (name === clip.name) return { kind: 'unchanged' };
  return { kind: 'rename', name, target: `${parentFolderOf(clip.path)}/${name}` };
}
