// Per-folder blurhash manifests beside the thumbnails: file name → blurhash,
// read once per folder path and page life, written 800 ms after the folder's
// last change.
import { createKeyedChain } from '../lib/write-chain';
import { exists, readTextFile, rename, writeTextFile } from '../platform/fs';
import { join } from '../platform/path';
import { hashString, thumbnailCacheDir, writeIntoCacheDir } from './thumbnails';

export type BlurhashManifest = Record<string, string>;

/** Quiet time after the last change before a folder's manifest is written. */
export const manifestWriteDelayMs = 800;

const manifestCache = new Map<string, BlurhashManifest>();
const pendingLoads = new Map<string, Promise<BlurhashManifest>>();
/** Entries set before the folder's manifest was loaded; merged over the file's when it is. */
const earlyEntries = new Map<string, BlurhashManifest>();
/** Folders whose manifest file could not be read: it is set aside before a new one replaces it. */
const unreadable = new Set<string>();
const manifestWriteTimers = new Map<string, ReturnType<typeof setTimeout>>();
/**
 * A folder's writes run one after another, each taking the entries as they
 * are when it starts: writes that overlapped (a slow disk holding one past
 * the next change's delay) could finish out of order and leave older entries
 * in the file.
 */
const manifestWrites = createKeyedChain();

/** The manifest file of a folder path, exactly as the tab holds it. */
export async function manifestPath(folderPath: string): Promise<string> {
  return join((await thumbnailCacheDir()).folder, `manifest-${hashString(folderPath)}.json`);
}

// An object without a prototype, so that a clip named "__proto__" is an ordinary key.
const emptyManifest = () => Object.create(null) as BlurhashManifest;

function parseManifest(text: string): BlurhashManifest | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const manifest = emptyManifest();
  for (const [name, hash] of Object.entries(value)) if (typeof hash === 'string') manifest[name] = hash;
  return manifest;
}

async function readManifest(folderPath: string): Promise<BlurhashManifest> {
  const path = await manifestPath(folderPath);
  if (!(await exists(path))) return emptyManifest();
  let manifest: BlurhashManifest | null = null;
  try {
    manifest = parseManifest(await readTextFile(path));
  } catch {
    manifest = null;
  }
  if (manifest) return manifest;
  unreadable.add(folderPath);
  return emptyManifest();
}

/**
 * The folder's manifest object; the same object for every later call. Loads
 * of one folder that overlap share one read.
 */
export function loadBlurhashManifest(folderPath: string): Promise<BlurhashManifest> {
  const cached = manifestCache.get(folderPath);
  if (cached) return Promise.resolve(cached);
  let pending = pendingLoads.get(folderPath);
  if (!pending) {
    pending = readManifest(folderPath)
      .then((manifest) => {
        const early = earlyEntries.get(folderPath);
        if (early) Object.assign(manifest, early);
        earlyEntries.delete(folderPath);
        manifestCache.set(folderPath, manifest);
        return manifest;
      })
      .finally(() => pendingLoads.delete(folderPath));
    pendingLoads.set(folderPath, pending);
  }
  return pending;
}

/** Records a clip's blurhash; the folder's manifest is written once its changes pause for 800 ms. */
export function setManifestEntry(folderPath: string, fileName: string, blurhash: string): void {
  const target =
    manifestCache.get(folderPath) ??
    earlyEntries.get(folderPath) ??
    earlyEntries.set(folderPath, emptyManifest()).get(folderPath)!;
  target[fileName] = blurhash;
  clearTimeout(manifestWriteTimers.get(folderPath));
  manifestWriteTimers.set(
    folderPath,
    setTimeout(() => {
      manifestWriteTimers.delete(folderPath);
      writeManifest(folderPath).catch((error: unknown) =>
        console.error('Failed to write thumbnail manifest:', error),
      );
    }, manifestWriteDelayMs),
  );
}

function writeManifest(folderPath: string): Promise<void> {
  return manifestWrites.run(folderPath, () => writeManifestNow(folderPath));
}

async function writeManifestNow(folderPath: string): Promise<void> {
  // Loading first merges the file's entries with the ones set before it was read.
  const manifest = await loadBlurhashManifest(folderPath);
  const path = await manifestPath(folderPath);
  if (unreadable.has(folderPath)) {
    await rename(path, `${path}.corrupt-${Date.now()}`, { noReplace: true }).catch(async (error: unknown) => {
      // Gone in the meantime: nothing left to keep.
      if (await exists(path)) throw error;
    });
    unreadable.delete(folderPath);
  }
  const text = JSON.stringify(manifest);
  await writeIntoCacheDir(() => writeTextFile(path, text));
}

/** Forgets every manifest in memory (after the cache folder was emptied). */
export function forgetManifests(): void {
  for (const timer of manifestWriteTimers.values()) clearTimeout(timer);
  manifestWriteTimers.clear();
  manifestCache.clear();
  earlyEntries.clear();
  unreadable.clear();
}
