// Key-value store files in the application data folder ("plugin:store|…").
import { invoke } from './bridge';

export interface StoreCommands {
  'plugin:store|load': { args: { path: string; autoSave: number | false }; answer: number };
  'plugin:store|get': { args: { rid: number; key: string }; answer: { exists: boolean; value: unknown } };
  'plugin:store|set': { args: { rid: number; key: string; value: unknown }; answer: null };
  'plugin:store|save': { args: { rid: number }; answer: null };
}

export class Store {
  constructor(readonly rid: number) {}

  /** Opens (loads) a store file by name, e.g. "settings.json". `autoSave`: save this many ms after a change, or never. */
  static async load(path: string, options: { autoSave?: number | false } = {}): Promise<Store> {
    return new Store(await invoke('plugin:store|load', { path, autoSave: options.autoSave ?? false }));
  }

  /** The value under `key`, or undefined when the key is not there. */
  async get<T>(key: string): Promise<T | undefined> {
    const reply = await invoke('plugin:store|get', { rid: this.rid, key });
    return reply.exists ? (reply.value as T) : undefined;
  }

  set(key: string, value: unknown): Promise<null> {
    return invoke('plugin:store|set', { rid: this.rid, key, value });
  }

  /** Writes the store file: a JSON object indented by two spaces, replaced atomically. */
  save(): Promise<null> {
    return invoke('plugin:store|save', { rid: this.rid });
  }
}
