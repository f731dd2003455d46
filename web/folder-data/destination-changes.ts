// Changes of a folder's destinations and rejects folder. Each one reads the
// stored record and writes the change in the same step of the folder's queue,
// so two quick changes never lose one another.
import type { FolderIndex, JsonObject, JsonValue } from './folder-index-record';
import { updateFolderIndex } from './folder-index';

function destinationsOf(index: FolderIndex): JsonObject {
  const value: JsonValue = index.destinationFolders;
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? value : {};
}

// Object.fromEntries defines members, so even a "__proto__" member stays one.
function withMember(object: JsonObject, name: string, value: JsonValue): JsonObject {
  return Object.fromEntries([...Object.entries(object), [name, value]]) as JsonObject;
}

export interface DestinationConnection {
  /** The record after the change, or as stored when the key was already there. */
  index: FolderIndex;
  /** False when the key was already a destination: then nothing was written. */
  added: boolean;
}

/**
 * Adds `key` after the existing destinations. A key that is already one
 * changes nothing: the file is not written and `added` is false.
 */
export async function connectDestination(folder: string, key: string): Promise<DestinationConnection> {
  let added = false;
  const index = await updateFolderIndex(
    folder,
    (current): JsonObject => {
      const destinations = destinationsOf(current);
      if (Object.hasOwn(destinations, key)) return {};
      added = true;
      return { destinationFolders: withMember(destinations, key, {}) };
    },
    // An empty patch over a stored record is skipped; a new key (an object) never is.
    { skipIfUnchanged: true },
  );
  return { index, added };
}

/** Removes `key` from the destinations; written even when it was not one. */
export function disconnectDestination(folder: string, key: string): Promise<FolderIndex> {
  return updateFolderIndex(folder, (current) => {
    const kept = Object.entries(destinationsOf(current)).filter(([name]) => name !== key);
    return { destinationFolders: Object.fromEntries(kept) as JsonObject };
  });
}

export interface RejectDirectoryChange {
  index: FolderIndex;
  /** The rejects folder key before the change ("/reject" when the index held none). */
  previous: string;
}

export async function changeRejectDirectory(folder: string, key: string): Promise<RejectDirectoryChange> {
  let previous = '/reject';
  const index = await updateFolderIndex(folder, (current) => {
    if (typeof current.rejectDirectory === 'string') previous = current.rejectDirectory;
    return { rejectDirectory: key };
  });
  return { index, previous };
}
