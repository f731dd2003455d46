import { describe, expect, it } from 'vitest';
import { pickNextVideo } from './pick-next';

const clips = (...paths: string[]) => paths.map((path) => ({ path }));
const indexOf = (...paths: string[]) => new Map(paths.map((p, i) => [p, i]));

describe('pickNextVideo', () => {
  const all = indexOf('/f/a', '/f/b', '/f/c', '/f/d');

  it.each<[string, string[], string | undefined, number, { index: number; path: string } | null]>([
    ['the first candidate for 0', ['/f/b', '/f/c'], undefined, 0, { index: 1, path: '/f/b' }],
    ['the last candidate just below 1', ['/f/b', '/f/c'], undefined, 0.999, { index: 2, path: '/f/c' }],
    ['the left-out clip is skipped', ['/f/a', '/f/b', '/f/c'], '/f/a', 0, { index: 1, path: '/f/b' }],
    [
      'the left-out clip is skipped (end)',
      ['/f/a', '/f/b', '/f/c'],
      '/f/c',
      0.99,
      { index: 1, path: '/f/b' },
    ],
    ['a single shown clip is picked again', ['/f/d'], '/f/d', 0.5, { index: 3, path: '/f/d' }],
    ['nothing shown', [], '/f/a', 0.5, null],
    ['a pick that is not listed', ['/elsewhere/x'], undefined, 0, null],
    ['a left-out path that is not shown', ['/f/a', '/f/b'], '/zzz', 0.6, { index: 1, path: '/f/b' }],
  ])('%s', (_, shown, exclude, r, expected) => {
    const picked = pickNextVideo(clips(...shown), all, exclude, () => r);
    expect(picked && { index: picked.index, path: picked.video.path }).toEqual(expected);
  });

  it('picks every candidate about equally often', () => {
    const shown = clips('/f/a', '/f/b', '/f/c', '/f/d');
    const seen = new Map<string, number>();
    for (let i = 0; i < 4000; i++) {
      const p = pickNextVideo(shown, all, '/f/a')?.video.path ?? '';
      seen.set(p, (seen.get(p) ?? 0) + 1);
    }
    expect([...seen.keys()].sort()).toEqual(['/f/b', '/f/c', '/f/d']);
    for (const n of seen.values()) expect(n).toBeGreaterThan(1100);
  });
});
