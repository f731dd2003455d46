// The live settings of the page and their persistence in "settings.json".
// Every reader reads `appSettings`; every change goes through `setSetting`,
// which updates memory at once and writes on the one settings write queue.
import { Store } from '../../platform/store';
import {
  defaultSettings,
  settingDefault,
  settingKeys,
  validateSetting,
  type SettingKey,
  type Settings,
} from './schema';
import { createWriteQueue } from './write-queue';

const STORE_FILE = 'settings.json';

function startValues(): Settings {
  return { ...defaultSettings, prettyTitles: { ...defaultSettings.prettyTitles }, lastFolder: undefined };
}

/** The one live settings object; members change in place and readers re-render. */
export const appSettings: Settings = $state(startValues());

const status = $state({ loaded: false });

/** True once `loadSettings` has assigned the stored values. */
export function settingsLoaded(): boolean {
  return status.loaded;
}

let storeOpen: Promise<Store> | null = null;
let loading: Promise<void> | null = null;
const writes = createWriteQueue();
// Members changed before loading finished: the loader keeps their new values.
const changedBeforeLoad = new Set<SettingKey>();

/** The store handle of "settings.json", opened once; a failed open is not retried. */
export function openSettingsStore(): Promise<Store> {
  storeOpen ??= Store.load(STORE_FILE);
  return storeOpen;
}

/** The stored value of one member after validation, or its default. */
export async function readSetting<K extends SettingKey>(key: K): Promise<Settings[K]> {
  let stored: unknown;
  try {
    const store = await openSettingsStore();
    stored = await store.get<unknown>(key);
  } catch {
    return settingDefault(key);
  }
  const result = validateSetting(key, stored);
  if (!result.ok) console.warn(`Invalid persisted setting "${key}"; using its default.`);
  return result.value;
}

/** Every member, read all at once. */
export async function readAllSettings(): Promise<Settings> {
  const values = await Promise.all(settingKeys.map((key) => readSetting(key)));
  const record: Record<string, unknown> = {};
  settingKeys.forEach((key, i) => (record[key] = values[i]));
  return record as Settings;
}

/** Reads every member into `appSettings`; runs once and never fails. */
export function loadSettings(): Promise<void> {
  loading ??= (async () => {
    const stored = await readAllSettings();
    for (const key of settingKeys) {
      if (changedBeforeLoad.has(key)) continue;
      (appSettings as Record<SettingKey, unknown>)[key] = stored[key];
    }
    status.loaded = true;
  })();
  return loading;
}

/** The member's current value; before loading has finished, the file's value. */
export async function getSetting<K extends SettingKey>(key: K): Promise<Settings[K]> {
  if (status.loaded || changedBeforeLoad.has(key)) return appSettings[key];
  return readSetting(key);
}

function plainCopy(value: unknown): unknown {
  if (value === undefined) return null;
  return JSON.parse(JSON.stringify(value)) as unknown;
}

/** Appends one write of a member to the write queue. */
export function persistSetting<K extends SettingKey>(key: K, value: Settings[K]): Promise<void> {
  const copy = plainCopy($state.snapshot(value));
  return writes.push(
    async () => {
      const store = await openSettingsStore();
      await store.set(key, copy);
      await store.save();
    },
    (error) => console.error(`Failed to persist setting "${key}":`, error),
  );
}

/** Changes one member at once and writes it; resolves when the write has finished. */
export function setSetting<K extends SettingKey>(key: K, value: Settings[K]): Promise<void> {
  if (!status.loaded) changedBeforeLoad.add(key);
  appSettings[key] = value;
  return persistSetting(key, value);
}

/** The folder picker's starting folder. */
export const getLastFolder = () => getSetting('lastFolder');

export const setLastFolder = (path: string) => setSetting('lastFolder', path);
