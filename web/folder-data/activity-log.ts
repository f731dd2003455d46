// Writing a folder's activity log (one JSON object a line, set aside past
// 5 MiB) and reading back its newest entries.
import { exists, open, rename, SeekMode, stat, writeTextFile, type FileHandle } from '../platform/fs';
import {
  activityLogPath,
  activityRecentLimit,
  entryLine,
  needsRotation,
  parseTail,
  rotatedLogPath,
  stampEntry,
  tailOffset,
  type ActivityEntry,
  type ActivityInput,
} from './activity-entry';
import { activityStore } from './activity-store.svelte';
import { createKeyedChain } from '../lib/write-chain';

const chain = createKeyedChain();

/** One queue for every folder's log: entries are written in the order they were handed over. */
export function queueActivityWrite<T>(operation: () => Promise<T>): Promise<T> {
  return chain.run('', operation);
}

async function withHandle<T>(path: string, use: (handle: FileHandle) => Promise<T>): Promise<T> {
  const handle = await open(path);
  try {
    return await use(handle);
  } finally {
    await handle.close().catch(() => undefined);
  }
}

/** Reads up to `length` bytes from `offset`; a short read answers only the bytes it got. */
async function readRange(path: string, offset: number, length: number): Promise<Uint8Array> {
  return withHandle(path, async (handle) => {
    await handle.seek(offset, SeekMode.Start);
    const buffer = new Uint8Array(length);
    let filled = 0;
    while (filled < length) {
      const count = await handle.read(buffer.subarray(filled));
      if (!count) break;
      filled += count;
    }
    return buffer.subarray(0, filled);
  });
}

async function endsMidLine(path: string, size: number): Promise<boolean> {
  if (size === 0) return false;
  const last = await readRange(path, size - 1, 1);
  return last.length === 1 && last[0] !== 0x0a;
}

/** Appends one entry (setting a log past 5 MiB aside first) and answers the entry written. */
export function writeActivityEntry(folder: string, entry: ActivityInput): Promise<ActivityEntry> {
  const stamped = stampEntry(entry, Date.now());
  return queueActivityWrite(async () => {
    const path = activityLogPath(folder);
    let size = 0;
    if (await exists(path)) {
      size = (await stat(path)).size;
      if (needsRotation(size)) {
        await rename(path, rotatedLogPath(folder));
        size = 0;
      }
    }
    // A link at the log's name (from whoever made the folder) must not send the entry elsewhere.
    await writeTextFile(path, entryLine(stamped, await endsMidLine(path, size)), {
      append: true,
      noFollow: true,
    });
    return stamped;
  });
}

/**
 * Writes an entry and puts it at the front of the recent list when the list
 * shows that folder's log (or nothing was loaded yet); never fails.
 */
export async function appendActivity(folder: string, entry: ActivityInput): Promise<void> {
  try {
    const written = await writeActivityEntry(folder, entry);
    if (activityStore.folder === null || activityLogPath(activityStore.folder) === activityLogPath(folder)) {
      activityStore.recent = [written, ...activityStore.recent].slice(0, activityRecentLimit);
    }
  } catch (error) {
    console.warn('Failed to write activity log:', error);
  }
}

/** The newest `count` entries of the folder's log, newest first, from its last 64 KiB. */
export async function readActivityTail(
  folder: string,
  count = activityRecentLimit,
): Promise<ActivityEntry[]> {
  const path = activityLogPath(folder);
  if (!(await exists(path))) return [];
  const size = (await stat(path)).size;
  const offset = tailOffset(size);
  return parseTail(await readRange(path, offset, size - offset), offset, count);
}

let latestLoad = 0;

/**
 * Replaces the recent list with the folder's newest entries; a load overtaken
 * by a newer one is dropped. The log is read in turn with the writes: read
 * beside one, it could miss the entry that the write then puts at the front
 * of the list, and replace the list without it.
 */
export async function loadRecentActivity(folder: string): Promise<void> {
  const ticket = ++latestLoad;
  await queueActivityWrite(async () => {
    const entries = await readActivityTail(folder, activityRecentLimit);
    if (ticket !== latestLoad) return;
    activityStore.recent = entries;
    activityStore.folder = folder;
  });
}
