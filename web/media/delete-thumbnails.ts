// "Delete thumbnails": empties the thumbnail cache of the stills and blurhash
// manifests this program wrote there, and forgets them in memory.
import { readDir, remove } from '../platform/fs';
import { forgetManifests } from './manifest';
import { thumbnailCacheDir, writtenThumbnails } from './thumbnails';

/** Names the cache holds: "<hash>.jpg", "manifest-<hash>.json" and manifests set aside as unreadable. */
const cachedFileName = /^(?:[0-9a-f]{1,8}\.jpg|manifest-[0-9a-f]{1,8}\.json(?:\.corrupt-\d+)?)$/;

export async function deleteStoredThumbnails(): Promise<void> {
  const { folder, separator } = await thumbnailCacheDir();
  const names = (await readDir(folder)).filter((entry) => entry.isFile && cachedFileName.test(entry.name));
  // What is gone is gone: forget it even when some files stay.
  writtenThumbnails.clear();
  forgetManifests();
  const outcomes = await Promise.allSettled(
    names.map((entry) => remove(`${folder}${separator}${entry.name}`)),
  );
  const failures = outcomes.filter((outcome) => outcome.status === 'rejected');
  if (failures.length > 0) {
    throw new Error(
      `${failures.length} of ${names.length} files could not be removed: ${String(failures[0]!.reason)}`,
    );
  }
}
