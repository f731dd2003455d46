// A folder whose index file can't be written still shows the record that
// would have been written; the user is told so with one warning toast.
import { toast } from '../lib/toasts';
import { FolderIndexWriteError, normalizePath, type FolderIndex } from '../folder-data';

export const indexNotSavedMessage =
  "Couldn't write the folder's index file; changes last until the program closes.";

const warnedFolders = new Set<string>();

/**
 * The unsaved record when `error` is a failed index write, after telling the
 * user (with `oncePerFolder`, only the first time for the folder: opening and
 * syncing repeat themselves); null for any other failure.
 */
export function recordOfUnsavedIndex(
  folder: string,
  error: unknown,
  options: { oncePerFolder: boolean },
): FolderIndex | null {
  if (!(error instanceof FolderIndexWriteError)) return null;
  const key = normalizePath(folder);
  if (!options.oncePerFolder || !warnedFolders.has(key)) toast.warning(indexNotSavedMessage);
  warnedFolders.add(key);
  return error.record;
}
