// Reading and writing a folder's index file. Nothing is cached: every read and
// every update goes to the file. Updates of one folder run one after another.
import { exists, readTextFile, rename, writeTextFile } from '../platform/fs';
import { errorText } from '../lib/error-text';
import {
  corruptBackupPath,
  indexFilePath,
  mergeWithDefaults,
  overlay,
  parseIndexText,
  patchChangesNothing,
  serializeFolderIndex,
  type FolderIndex,
  type JsonObject,
  type MemberOrder,
} from './folder-index-record';
import { folderIdentity } from './folder-identity';
import { createKeyedChain } from '../lib/write-chain';

export interface IndexFileContent {
  data: JsonObject;
  /** The order of the members in the file (null when there is no readable file). */
  order: MemberOrder;
  /** The text of an unreadable file. */
  corruptRaw?: string;
}

/** An update that could not be saved. `record` is what the index would have held. */
export class FolderIndexWriteError extends Error {
  constructor(
    message: string,
    readonly record: FolderIndex,
  ) {
    super(message);
    this.name = 'FolderIndexWriteError';
  }
}

/** The index file's text, or null when there is none. */
async function readIndexText(folder: string): Promise<string | null> {
  const path = indexFilePath(folder);
  if (!(await exists(path))) return null;
  return readTextFile(path);
}

function contentOf(text: string | null): IndexFileContent {
  if (text === null) return { data: {}, order: null };
  const parsed = parseIndexText(text);
  if (parsed.ok) return { data: parsed.data, order: parsed.order };
  console.error('Failed to parse .derur, falling back to defaults:', parsed.error);
  return { data: {}, order: null, corruptRaw: text };
}

export async function readIndexFile(folder: string): Promise<IndexFileContent> {
  return contentOf(await readIndexText(folder));
}

const chain = createKeyedChain();

/**
 * The last record of each folder whose write failed (a read-only folder),
 * with the file's text it was made over. While the file still holds that
 * text the record stands in for it, so a second change builds on the first
 * instead of silently dropping it; the next successful write ends it, and a
 * file changed by someone else in the meantime wins.
 */
const unsaved = new Map<string, { record: JsonObject; basis: string | null }>();

/** What the folder's index holds: its unsaved record when the last write failed, else the file. */
async function readCurrent(
  folder: string,
  identity: string,
): Promise<IndexFileContent & { text: string | null }> {
  const text = await readIndexText(folder);
  const pending = unsaved.get(identity);
  if (pending && pending.basis === text) {
    // An unreadable file under the record is still set aside before the next write.
    return { ...contentOf(text), data: pending.record, text };
  }
  return { ...contentOf(text), text };
}

/**
 * Runs `operation` after the folder's queued updates. Every spelling of the
 * folder shares one queue (C:\Clips, C:/Clips and C:/Clips/; its real path and
 * a link to it); `operation` gets the folder's identity.
 */
export async function queueFolderWrite<T>(
  folder: string,
  operation: (identity: string) => Promise<T>,
): Promise<T> {
  const identity = await folderIdentity(folder);
  return chain.run(identity, () => operation(identity));
}

/** The folder's index as stored (or the defaults), read after the folder's queued updates. */
export function loadFolderIndex(folder: string): Promise<FolderIndex> {
  return queueFolderWrite(folder, async (identity) =>
    mergeWithDefaults((await readCurrent(folder, identity)).data, Date.now()),
  );
}

/**
 * Sets the unreadable index aside under ".corrupt-" and the time, byte for
 * byte (a rename that never replaces anything: the text read back through
 * the lossy decoder would not be the file's bytes); answers whether it was
 * set aside.
 */
export async function backupCorruptIndex(folder: string): Promise<boolean> {
  const path = corruptBackupPath(folder, Date.now());
  try {
    await rename(indexFilePath(folder), path, { noReplace: true });
    console.warn(`Backed up unreadable .derur to ${path}`);
    return true;
  } catch (error) {
    console.error('Could not back up corrupt .derur:', error);
    return false;
  }
}

export interface UpdateOptions {
  /** Write nothing when the file has members and the patch changes none of them. */
  skipIfUnchanged?: boolean;
  /** Also set `lastIndexed`. */
  markIndexed?: boolean;
}

/** A patch, or a function that builds one from the record as currently stored. */
export type IndexPatch = JsonObject | ((current: FolderIndex) => JsonObject);

/**
 * Reads, merges and writes the index as one step of the folder's queue and
 * answers the written record. Fails when the file cannot be read, when an
 * unreadable file cannot be set aside first, or when the write fails; the
 * last two fail with a `FolderIndexWriteError` carrying the unsaved record.
 */
export function updateFolderIndex(
  folder: string,
  patch: IndexPatch,
  options: UpdateOptions = {},
): Promise<FolderIndex> {
  return queueFolderWrite(folder, async (identity) => {
    const { data, order, corruptRaw, text } = await readCurrent(folder, identity);
    const now = Date.now();
    const merged = mergeWithDefaults(data, now);
    const changes = typeof patch === 'function' ? patch(merged) : patch;
    if (options.skipIfUnchanged && patchChangesNothing(data, merged, changes)) return merged;

    const out = overlay(merged, changes);
    out.updated = now;
    if (options.markIndexed) out.lastIndexed = now;

    if (corruptRaw && !(await backupCorruptIndex(folder))) {
      unsaved.set(identity, { record: out, basis: text });
      throw new FolderIndexWriteError(
        'Could not set the unreadable .derur aside, so it was left as it is',
        out,
      );
    }
    try {
      // A link at the index's name (from whoever made the folder) must not send the record elsewhere.
      await writeTextFile(indexFilePath(folder), serializeFolderIndex(out, order), { noFollow: true });
    } catch (error) {
      console.error('Could not write .derur (folder may be read-only):', error);
      // An unreadable file set aside above is gone: the record now stands for no file.
      unsaved.set(identity, { record: out, basis: corruptRaw ? null : text });
      throw new FolderIndexWriteError(`Could not write .derur: ${errorText(error)}`, out);
    }
    unsaved.delete(identity);
    return out;
  });
}

/** Always writes the patch; `lastIndexed` stays as it was. */
export function patchFolderIndex(folder: string, patch: IndexPatch): Promise<FolderIndex> {
  return updateFolderIndex(folder, patch);
}

export interface FolderCounts {
  totalVideos: number;
  totalFolders: number;
}

/** Records the folder's counts; unforced, an index that already holds them is left alone. */
export function syncFolderIndex(
  folder: string,
  counts: FolderCounts,
  options: { force?: boolean } = {},
): Promise<FolderIndex> {
  return updateFolderIndex(
    folder,
    { totalVideos: counts.totalVideos, totalFolders: counts.totalFolders, version: 1 },
    { skipIfUnchanged: !options.force, markIndexed: true },
  );
}
