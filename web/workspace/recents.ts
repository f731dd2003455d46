// Recent locations: "recentPaths" in the store file "userData.json", newest
// first, at most 32, no duplicates.
import { createKeyedChain } from '../lib/write-chain';
import { Store } from '../platform/store';

export const recentsFileName = 'userData.json';
export const recentsKey = 'recentPaths';
export const recentsLimit = 32;

export interface RecentsStore {
  get(): Promise<string[]>;
  /** Puts the path in front; answers the new list. */
  add(path: string): Promise<string[]>;
  /** Takes the path out; answers the resulting list. */
  remove(path: string): Promise<string[]>;
}

/**
 * The stored list, keeping only its strings, each once where it comes first
 * (a hand-edited file may hold anything).
 */
export function recentsFromStored(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return [...new Set(value.filter((item): item is string => typeof item === 'string'))];
}

/** The list with `path` in front, without duplicates of it, cut to 32. */
export function withRecent(list: readonly string[], path: string): string[] {
  return [path, ...list.filter((item) => item !== path)].slice(0, recentsLimit);
}

export function createRecentsStore(file = recentsFileName): RecentsStore {
  // Automatic saving on; every change is also saved at once.
  const opened = Store.load(file, { autoSave: 100 });
  const get = async () => recentsFromStored(await (await opened).get<unknown>(recentsKey));
  const write = async (list: string[]) => {
    const store = await opened;
    await store.set(recentsKey, list);
    await store.save();
    return list;
  };
  // Each change reads the list and writes it back in one turn: two folders
  // opened at once (or one opened while another is removed) both stay.
  const changes = createKeyedChain();
  const inTurn = <T>(change: () => Promise<T>) => changes.run('', change);
  return {
    get,
    add: (path) => inTurn(async () => write(withRecent(await get(), path))),
    remove: (path) =>
      inTurn(async () => {
        const list = await get();
        return list.includes(path) ? write(list.filter((item) => item !== path)) : list;
      }),
  };
}
