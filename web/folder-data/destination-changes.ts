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

/** Adds `key` after the existing destinations (an existing one keeps its place). */
export function connectDestination(folder: string, key: string): Promise<FolderIndex> {
  return updateFolderIndex(folder, (current) => {
    const destinations = destinationsOf(current);
    return {
      destinationFolders: Object.hasOwn(destinations, key) ? destinations : withMember(destinations, key, {}),
    };
  });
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
