// Which folder a path leads to. One folder can be reached by several
// spellings (its real path, a link to it, a link inside it); the folder's
// files are shared by all of them, so whatever guards those files is keyed by
// the folder itself: its device and inode, asked once per spelling.
import { stat } from '../platform/fs';
import { normalizePath } from './paths';

const known = new Map<string, Promise<string>>();

/**
 * A key equal for every spelling of one folder. A folder that can't be
 * looked up (missing, unreadable) is keyed by its spelling, and asked again
 * next time.
 */
export function folderIdentity(folder: string): Promise<string> {
  const spelling = normalizePath(folder);
  let identity = known.get(spelling);
  if (!identity) {
    identity = stat(folder).then(
      (info) =>
        Number.isSafeInteger(info.dev) && Number.isSafeInteger(info.ino)
          ? `${info.dev}:${info.ino}`
          : spelling,
      () => {
        known.delete(spelling);
        return spelling;
      },
    );
    known.set(spelling, identity);
  }
  return identity;
}
