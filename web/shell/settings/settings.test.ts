import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeBridge } from '../../platform/fake';

type SettingsModule = typeof import('./settings.svelte');

// A store plug-in over one in-memory file, answering the way the native one does.
function fakeStore(fake: FakeBridge, file: Record<string, unknown> | null) {
  const state = { file, saved: [] as string[], gate: null as Promise<void> | null };
  let memory: Record<string, unknown> = { ...(file ?? {}) };
  fake
    .handle('plugin:store|load', () => 1)
    .handle('plugin:store|get', async (args) => {
      if (state.gate) await state.gate;
      const key = String(args.key);
      return { exists: key in memory, value: memory[key] ?? null };
    })
    .handle('plugin:store|set', (args) => {
      memory = { ...memory, [String(args.key)]: args.value };
      return null;
    })
    .handle('plugin:store|save', () => {
      state.saved.push(JSON.stringify(memory, null, 2));
      return null;
    });
  return state;
}

let settings: SettingsModule;
let fake: FakeBridge;
const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);

beforeEach(async () => {
  // A fresh page: new module state, and a bridge installed in the new modules.
  vi.resetModules();
  settings = await import('./settings.svelte');
  fake = (await import('../../platform/fake')).installFakeBridge();
  warn.mockClear();
  error.mockClear();
});
afterEach(() => vi.clearAllMocks());

describe('loadSettings', () => {
  it('gives every default on a first start and writes nothing', async () => {
    const store = fakeStore(fake, null);
    await settings.loadSettings();
    const { defaultSettings } = await import('./schema');
    expect({ ...settings.appSettings }).toEqual({ ...defaultSettings, lastFolder: undefined });
    expect(settings.appSettings.externalEditor).toBeUndefined();
    expect(settings.settingsLoaded()).toBe(true);
    expect(store.saved).toEqual([]);
    expect(fake.callsTo('plugin:store|load')).toEqual([
      { cmd: 'plugin:store|load', args: { path: 'settings.json', autoSave: false } },
    ]);
    expect(warn).not.toHaveBeenCalled();
  });

  it('loads stored values, warns once per invalid member and keeps unknown members in the file', async () => {
    const store = fakeStore(fake, {
      videoStart: 'end',
      volumeOnFastForward: 250,
      skipAmount: 0,
      prettyTitles: { removeDate: true },
      thumbnailPreviewMode: 'wobble',
      externalEditor: null,
      somethingElse: 5,
    });
    await settings.loadSettings();
    expect(settings.appSettings.videoStart).toBe('beginning');
    expect(settings.appSettings.volumeOnFastForward).toBe(250);
    expect(settings.appSettings.skipAmount).toBe(0);
    expect(settings.appSettings.prettyTitles).toEqual({
      removeExtension: true,
      removeDate: true,
      removeHyphens: false,
      removeUnderscores: false,
    });
    expect(settings.appSettings.thumbnailPreviewMode).toBe('wobble');
    expect(settings.appSettings.externalEditor).toBeUndefined();
    expect(warn.mock.calls).toEqual([['Invalid persisted setting "videoStart"; using its default.']]);
    await settings.setSetting('skipAmount', 3);
    expect(JSON.parse(store.saved.at(-1) ?? '{}')).toMatchObject({ somethingElse: 5, skipAmount: 3 });
  });

  it('takes every default silently when the store cannot be opened, and reports each later write', async () => {
    fake.handle('plugin:store|load', () => {
      throw 'store is broken';
    });
    await settings.loadSettings();
    expect(settings.appSettings.adaptiveVolume).toBe(true);
    expect(warn).not.toHaveBeenCalled();
    await settings.setSetting('adaptiveVolume', false);
    await settings.setSetting('skipAmount', 4);
    expect(settings.appSettings.adaptiveVolume).toBe(false);
    expect(error.mock.calls).toEqual([
      ['Failed to persist setting "adaptiveVolume":', 'store is broken'],
      ['Failed to persist setting "skipAmount":', 'store is broken'],
    ]);
    expect(fake.callsTo('plugin:store|load')).toHaveLength(1);
  });

  it('reads nothing when called again', async () => {
    fakeStore(fake, {});
    await settings.loadSettings();
    const reads = fake.callsTo('plugin:store|get').length;
    expect(reads).toBe(24);
    await settings.loadSettings();
    expect(fake.callsTo('plugin:store|get')).toHaveLength(reads);
  });

  it('keeps a change made while loading instead of the loaded value', async () => {
    const store = fakeStore(fake, { skipAmount: 30, adaptiveVolume: false });
    let release = () => undefined as void;
    store.gate = new Promise<void>((resolve) => (release = resolve));
    const loaded = settings.loadSettings();
    const written = settings.setSetting('skipAmount', 5);
    release();
    await Promise.all([loaded, written]);
    expect(settings.appSettings.skipAmount).toBe(5);
    expect(settings.appSettings.adaptiveVolume).toBe(false);
    expect(JSON.parse(store.saved.at(-1) ?? '{}')).toMatchObject({ skipAmount: 5 });
  });
});

describe('setSetting', () => {
  it('changes memory at once and writes each change in order, set then save', async () => {
    const store = fakeStore(fake, {});
    await settings.loadSettings();
    const first = settings.setSetting('volumeOnFastForward', 30);
    expect(settings.appSettings.volumeOnFastForward).toBe(30);
    const second = settings.setSetting('volumeOnFastForward', 35);
    await Promise.all([first, second]);
    expect(store.saved.map((text) => JSON.parse(text).volumeOnFastForward)).toEqual([30, 35]);
    expect(store.saved.at(-1)).toBe('{\n  "volumeOnFastForward": 35\n}');
    expect(fake.calls.filter((c) => /set|save/.test(c.cmd)).map((c) => c.cmd)).toEqual([
      'plugin:store|set',
      'plugin:store|save',
      'plugin:store|set',
      'plugin:store|save',
    ]);
  });

  it('stores an unset value as null, which loads as unset again', async () => {
    const store = fakeStore(fake, { externalEditor: 'vlc' });
    await settings.loadSettings();
    expect(settings.appSettings.externalEditor).toBe('vlc');
    await settings.setSetting('externalEditor', undefined);
    expect(JSON.parse(store.saved.at(-1) ?? '{}')).toEqual({ externalEditor: null });

    vi.resetModules();
    const restarted: SettingsModule = await import('./settings.svelte');
    fake = (await import('../../platform/fake')).installFakeBridge();
    fakeStore(fake, JSON.parse(store.saved.at(-1) ?? '{}') as Record<string, unknown>);
    await restarted.loadSettings();
    expect(restarted.appSettings.externalEditor).toBeUndefined();
  });

  it('writes a copy of a record, not the live object', async () => {
    const store = fakeStore(fake, {});
    await settings.loadSettings();
    const titles = {
      removeExtension: false,
      removeDate: true,
      removeHyphens: false,
      removeUnderscores: false,
    };
    const written = settings.setSetting('prettyTitles', titles);
    settings.appSettings.prettyTitles.removeHyphens = true;
    await written;
    expect(JSON.parse(store.saved[0] ?? '{}').prettyTitles).toEqual(titles);
  });

  it('goes on with the next write after a failed save', async () => {
    const store = fakeStore(fake, {});
    await settings.loadSettings();
    let fail = true;
    fake.handle('plugin:store|save', () => {
      if (fail) {
        fail = false;
        throw 'disk full';
      }
      store.saved.push('ok');
      return null;
    });
    await Promise.all([settings.setSetting('skipMode', 'percentage'), settings.setSetting('skipAmount', 2)]);
    expect(error.mock.calls).toEqual([['Failed to persist setting "skipMode":', 'disk full']]);
    expect(store.saved).toEqual(['ok']);
    expect(settings.appSettings.skipMode).toBe('percentage');
  });
});

describe('last folder', () => {
  it('reads the file before loading and memory afterwards, also after a failed write', async () => {
    fakeStore(fake, { lastFolder: '/clips/old' });
    await expect(settings.getLastFolder()).resolves.toBe('/clips/old');
    expect(settings.appSettings.lastFolder).toBeUndefined();
    await settings.loadSettings();
    fake.handle('plugin:store|save', () => {
      throw 'read-only';
    });
    await settings.setLastFolder('/clips/new');
    await expect(settings.getLastFolder()).resolves.toBe('/clips/new');
  });
});
