// Folder index file, activity log and path helpers, as the rest of the page uses them.
export {
  normalizePath,
  isDrivePath,
  relativeToFolder,
  resolveInFolder,
  fileInFolder,
  outsideKeyPrefix,
} from './paths';
export {
  resolveFolderKey,
  destinationKeyForName,
  invalidFolderNameMessage,
  shownFolderKey,
  type DestinationName,
} from './folder-keys';
export {
  defaultFolderIndex,
  indexFileName,
  indexFilePath,
  type FolderIndex,
  type JsonObject,
  type JsonValue,
} from './folder-index-record';
export {
  readIndexFile,
  loadFolderIndex,
  backupCorruptIndex,
  queueFolderWrite,
  updateFolderIndex,
  patchFolderIndex,
  syncFolderIndex,
  FolderIndexWriteError,
  type FolderCounts,
  type IndexPatch,
  type UpdateOptions,
} from './folder-index';
export {
  connectDestination,
  disconnectDestination,
  changeRejectDirectory,
  type DestinationConnection,
  type RejectDirectoryChange,
} from './destination-changes';
export {
  activityActions,
  activityLogFileName,
  activityRotateBytes,
  activityTailBytes,
  activityRecentLimit,
  type ActivityAction,
  type ActivityEntry,
  type ActivityInput,
} from './activity-entry';
export {
  appendActivity,
  writeActivityEntry,
  queueActivityWrite,
  readActivityTail,
  loadRecentActivity,
} from './activity-log';
export { activityStore } from './activity-store.svelte';
