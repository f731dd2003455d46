// Moving the player's clip into a destination folder named by its key. A key
// of one folder name ("/Keep") names a folder beside the clip, which the
// program's move command reaches; a nested key ("/Keep/Best") or one outside
// the opened folder ("file:///mnt/archive") is resolved here, the folder is
// created, and the file is moved with a rename that never replaces anything.
// Either way an existing file of that name stops the move; no number is added.
import { invalidFolderNameMessage, resolveFolderKey } from '../folder-data/folder-keys';
import { fileInFolder } from '../folder-data/paths';
import { moveFileToFolder } from '../platform/commands';
import { isAlreadyExistsError, mkdir, rename } from '../platform/fs';
import { errorText } from '../lib/error-text';

const existsInDestination = 'A file with that name already exists in the destination folder';

/** The key as the move command cleans it: blanks, then leading and trailing separators, dropped. */
function cleanedFolderName(key: string): string {
  return key
    .trim()
    .replace(/^[/\\]+/, '')
    .replace(/[/\\]+$/, '');
}

/** True when the move command can take the key: one folder name directly beside the clip. */
export function isBesideClip(key: string): boolean {
  return !/[/\\]/.test(cleanedFolderName(key));
}

/**
 * The system's part of a file-access failure ("No such file or directory (os
 * error 2)"): the plug-in puts what it did and the path before it, which the
 * move command's own failures leave out. System texts hold no ": ", so the
 * text after the last one is the system's; any other text stays whole.
 */
function systemErrorText(error: unknown): string {
  const text = errorText(error);
  if (!/\(os error \d+\)$/.test(text)) return text;
  const cut = text.lastIndexOf(': ');
  return cut < 0 ? text : text.slice(cut + 2);
}

function fileNameOf(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/** Moves the clip into the destination of `key` and answers its new path; fails with the move's error text. */
export async function moveIntoDestination(
  clipPath: string,
  folderPath: string,
  key: string,
): Promise<string> {
  if (isBesideClip(key)) return moveFileToFolder(clipPath, key);
  const folder = resolveFolderKey(folderPath, key);
  if (folder === null) throw new Error(invalidFolderNameMessage(key));
  try {
    await mkdir(folder, { recursive: true });
  } catch (error) {
    throw new Error(`Failed to create destination folder: ${systemErrorText(error)}`);
  }
  const target = fileInFolder(folder, fileNameOf(clipPath));
  try {
    await rename(clipPath, target, { noReplace: true });
  } catch (error) {
    throw new Error(
      isAlreadyExistsError(error) ? existsInDestination : `Failed to move file: ${systemErrorText(error)}`,
    );
  }
  return target;
}
