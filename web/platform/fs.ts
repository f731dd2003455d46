// File access ("plugin:fs|…"). Paths are passed exactly as the page holds them.
import { base64ToBytes, bytesToBase64 } from './base64';
import { invoke, listen, type UnlistenFn } from './bridge';
import { closeResource } from './resources';

export interface FileInfo {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  /** Milliseconds since the epoch, or null when unknown. */
  mtime: number | null;
  birthtime: number | null;
  readonly: boolean;
  /** The device and inode of what the path leads to: equal for every path of one file or folder. */
  dev: number;
  ino: number;
}

export interface DirEntry {
  name: string;
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
}

/**
 * A folder listing as it crosses the bridge: the names in listing order,
 * joined by "/" (which no file name holds), and one letter per name for its
 * kind ("f" a regular file, "d" a folder, "o" anything else; upper case for a
 * link, which counts as what it points to). A fifth of the text of one object
 * per entry, and one string to parse, for folders of tens of thousands.
 */
export interface DirListing {
  names: string;
  kinds: string;
}

/** The entries of a listing; a listing whose kinds don't match its names is refused. */
export function unpackDirListing(listing: DirListing): DirEntry[] {
  const { names, kinds } = listing;
  if (typeof names !== 'string' || typeof kinds !== 'string') throw new Error('invalid folder listing');
  const split = kinds === '' && names === '' ? [] : names.split('/');
  if (split.length !== kinds.length) throw new Error('invalid folder listing');
  const entries = new Array<DirEntry>(split.length);
  for (let i = 0; i < split.length; i++) {
    const kind = kinds[i]!;
    const plain = kind.toLowerCase();
    entries[i] = {
      name: split[i]!,
      isFile: plain === 'f',
      isDirectory: plain === 'd',
      isSymlink: kind !== plain,
    };
  }
  return entries;
}

/** The listing that answers these entries, as the native side sends it. */
export function packDirListing(entries: readonly DirEntry[]): DirListing {
  let kinds = '';
  for (const entry of entries) {
    const kind = entry.isFile ? 'f' : entry.isDirectory ? 'd' : 'o';
    kinds += entry.isSymlink ? kind.toUpperCase() : kind;
  }
  return { names: entries.map((entry) => entry.name).join('/'), kinds };
}

export type WatchEventKind = 'create' | 'modify' | 'remove' | 'rename' | 'access' | 'other';

export interface WatchEvent {
  kind: WatchEventKind;
  paths: string[];
}

export interface FsCommands {
  'plugin:fs|exists': { args: { path: string }; answer: boolean };
  'plugin:fs|read_text_file': { args: { path: string }; answer: string };
  'plugin:fs|write_text_file': {
    args: { path: string; data: string; append: boolean; noFollow?: boolean };
    answer: null;
  };
  'plugin:fs|write_file': { args: { path: string; data: string }; answer: null };
  'plugin:fs|stat': { args: { path: string }; answer: FileInfo };
  'plugin:fs|rename': { args: { oldPath: string; newPath: string; noReplace: boolean }; answer: null };
  'plugin:fs|mkdir': { args: { path: string; recursive: boolean }; answer: null };
  'plugin:fs|read_dir': { args: { path: string }; answer: DirListing };
  'plugin:fs|remove': { args: { path: string; recursive: boolean }; answer: null };
  'plugin:fs|open': { args: { path: string; read: boolean }; answer: number };
  'plugin:fs|seek': { args: { rid: number; offset: number; whence: SeekMode }; answer: number };
  'plugin:fs|read': { args: { rid: number; len: number }; answer: { data: string } };
  'plugin:fs|watch': { args: { paths: string[]; recursive: boolean; delayMs: number }; answer: number };
}

export const exists = (path: string) => invoke('plugin:fs|exists', { path });

/** Whole file as text: lossy UTF-8, a leading BOM dropped. */
export const readTextFile = (path: string) => invoke('plugin:fs|read_text_file', { path });

/**
 * Writes the whole file atomically, or appends (creating the file) when
 * `append` is set. A path that is a symbolic link writes the file it names,
 * unless `noFollow` is set: then the write is refused and nothing changes.
 */
export const writeTextFile = (
  path: string,
  data: string,
  options: { append?: boolean; noFollow?: boolean } = {},
) =>
  invoke('plugin:fs|write_text_file', {
    path,
    data,
    append: options.append ?? false,
    noFollow: options.noFollow ?? false,
  });

/** Writes the whole file from bytes, atomically. */
export const writeFile = (path: string, data: Uint8Array) =>
  invoke('plugin:fs|write_file', { path, data: bytesToBase64(data) });

/** Information of a path, following symbolic links. */
export const stat = (path: string) => invoke('plugin:fs|stat', { path });

/** Renames a path. Replaces an existing target unless `noReplace` is set, in which case an existing target is refused atomically. */
export const rename = (oldPath: string, newPath: string, options: { noReplace?: boolean } = {}) =>
  invoke('plugin:fs|rename', { oldPath, newPath, noReplace: options.noReplace ?? false });

export const mkdir = (path: string, options: { recursive?: boolean } = {}) =>
  invoke('plugin:fs|mkdir', { path, recursive: options.recursive ?? false });

/** The folder's entries in the order the system lists them. */
export const readDir = async (path: string): Promise<DirEntry[]> =>
  unpackDirListing(await invoke('plugin:fs|read_dir', { path }));

/** Removes a file, a link or an empty folder. */
export const remove = (path: string) => invoke('plugin:fs|remove', { path, recursive: false });

export enum SeekMode {
  Start = 0,
  Current = 1,
  End = 2,
}

/** An open file, read-only. Close it when done; the page's handles are also closed when the page goes away. */
export class FileHandle {
  constructor(readonly rid: number) {}

  /** Moves the position; answers the new position from the start. */
  seek(offset: number, whence: SeekMode): Promise<number> {
    return invoke('plugin:fs|seek', { rid: this.rid, offset, whence });
  }

  /** Fills `buffer` up to its length or the end of the file; answers the count read, or null at the end. */
  async read(buffer: Uint8Array): Promise<number | null> {
    const reply = await invoke('plugin:fs|read', { rid: this.rid, len: buffer.length });
    const bytes = base64ToBytes(reply.data);
    buffer.set(bytes);
    return bytes.length === 0 && buffer.length > 0 ? null : bytes.length;
  }

  close(): Promise<null> {
    return closeResource(this.rid);
  }
}

export async function open(path: string): Promise<FileHandle> {
  return new FileHandle(await invoke('plugin:fs|open', { path, read: true }));
}

/**
 * Watches one folder (not recursive). Events are gathered for `delayMs` and
 * then delivered one by one. Answers the function that stops the watch.
 */
export async function watch(
  path: string,
  onEvent: (event: WatchEvent) => void,
  options: { delayMs: number; recursive?: boolean },
): Promise<UnlistenFn> {
  const pending: { rid: number | null; early: { rid: number; events: WatchEvent[] }[] } = {
    rid: null,
    early: [],
  };
  const deliver = (batch: { rid: number; events: WatchEvent[] }) => {
    if (batch.rid === pending.rid) batch.events.forEach(onEvent);
  };
  const unlisten = await listen<{ rid: number; events: WatchEvent[] }>('fs-watch', ({ payload }) => {
    if (pending.rid === null) pending.early.push(payload);
    else deliver(payload);
  });
  let rid: number;
  try {
    rid = await invoke('plugin:fs|watch', {
      paths: [path],
      recursive: options.recursive ?? false,
      delayMs: options.delayMs,
    });
  } catch (error) {
    unlisten();
    throw error;
  }
  pending.rid = rid;
  pending.early.splice(0).forEach(deliver);
  return () => {
    unlisten();
    void closeResource(rid).catch(() => undefined);
  };
}

/** True for the error of a no-replace rename (or a folder creation) that met an existing path. */
export function isAlreadyExistsError(error: unknown): boolean {
  const text = error instanceof Error ? error.message : String(error);
  return text.endsWith('(os error 17)');
}
