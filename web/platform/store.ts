// Key-value store files in the application data folder ("plugin:store|…").
import { invokePlugin } from './bridge';

const store = <T>(operation: string, args: Record<string, unknown>) =>
  invokePlugin<T>('store', operation, args);

export class Store {
  constructor(readonly rid: number) {}

  /** Opens (loads) a store file by name, e.g. "settings.json". `autoSave`: save this many ms after a change, or never. */
  static async load(path: string, options: { autoSave?: number | false } = {}): Promise<Store> {
    return new Store(await store<number>('load', { path, autoSave: options.autoSave ?? false }));
  }

  /** The value under `key`, or undefined when the key is not there. */
  async get<T>(key: string): Promise<T | undefined> {
    const reply = await store<{ exists: boolean; value: T }>('get', { rid: this.rid, key });
    return reply.exists ? reply.value : undefined;
  }

  set(key: string, value: unknown): Promise<null> {
    return store<null>('set', { rid: this.rid, key, value });
  }

  /** Writes the store file: a JSON object indented by two spaces, replaced atomically. */
  save(): Promise<null> {
    return store<null>('save', { rid: this.rid });
  }
}
