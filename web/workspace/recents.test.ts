import { beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../platform/fake';
import { createRecentsStore, recentsFromStored, withRecent } from './recents';

describe('recent location rules', () => {
  it('puts an opened path in front without duplicates and keeps the newest 32', () => {
    expect(withRecent(['/b', '/a', '/c'], '/a')).toEqual(['/a', '/b', '/c']);
    const full = Array.from({ length: 32 }, (_, i) => `/f${i}`);
    const next = withRecent(full, '/new');
    expect(next).toHaveLength(32);
    expect(next[0]).toBe('/new');
    expect(next).not.toContain('/f31');
  });

  it.each([
    [undefined, []],
    ['/a', []],
    [{ 0: '/a' }, []],
    [
      ['/a', 3, null, '/b', ['/c']],
      ['/a', '/b'],
    ],
    [
      ['/a', '/b', '/a', '/a/', '/b'],
      ['/a', '/b', '/a/'],
    ],
  ])('keeps only the strings of a stored %j, each once', (stored, list) =>
    expect(recentsFromStored(stored)).toEqual(list),
  );
});

describe('createRecentsStore', () => {
  let bridge: FakeBridge;
  let stored: Record<string, unknown>;
  beforeEach(() => {
    bridge = installFakeBridge();
    stored = {};
    bridge
      .handle('plugin:store|load', () => 7)
      .handle('plugin:store|get', ({ key }) => ({ exists: key in stored, value: stored[key] ?? null }))
      .handle('plugin:store|set', ({ key, value }) => void (stored[key] = value))
      .handle('plugin:store|save', () => null);
  });

  it('opens userData.json once with automatic saving, and saves each change', async () => {
    const recents = createRecentsStore();
    expect(await recents.get()).toEqual([]);
    expect(await recents.add('/a')).toEqual(['/a']);
    expect(await recents.add('/b')).toEqual(['/b', '/a']);
    expect(await recents.remove('/a')).toEqual(['/b']);
    expect(stored.recentPaths).toEqual(['/b']);
    expect(bridge.callsTo('plugin:store|load')).toEqual([
      { cmd: 'plugin:store|load', args: { path: 'userData.json', autoSave: 100 } },
    ]);
    expect(bridge.callsTo('plugin:store|save')).toHaveLength(3);
  });

  it('answers the list without writing when the removed path is not in it', async () => {
    stored.recentPaths = ['/a', 5];
    const recents = createRecentsStore();
    expect(await recents.remove('/zzz')).toEqual(['/a']);
    expect(bridge.callsTo('plugin:store|set')).toHaveLength(0);
  });

  it('keeps every change made at once: two folders opened together, one removed meanwhile', async () => {
    stored.recentPaths = ['/old', '/gone'];
    const recents = createRecentsStore();
    const answers = await Promise.all([recents.add('/a'), recents.add('/b'), recents.remove('/gone')]);
    expect(stored.recentPaths).toEqual(['/b', '/a', '/old']);
    expect(answers.at(-1)).toEqual(stored.recentPaths);
  });
});
