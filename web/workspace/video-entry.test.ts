// updateEntries: updated copies replace entries, and an update that changes
// nothing keeps the very same list (so nothing derived from it is rebuilt).
import { describe, expect, it } from 'vitest';
import { createVideoEntry, updateEntries, type EntryUpdates, type VideoEntry } from './video-entry';

const day = 1_700_000_000_000;
const list = (): VideoEntry[] => [
  { ...createVideoEntry('a.mp4', '/f/a.mp4'), size: 1, modified: day },
  createVideoEntry('b.mp4', '/f/b.mp4'),
];

const placesOf = (entries: readonly VideoEntry[]) =>
  new Map(entries.map((entry, index) => [entry.path, index]));

describe.each([
  ['walking the list', (entries: VideoEntry[], updates: EntryUpdates) => updateEntries(entries, updates)],
  [
    'by the places of the paths',
    (entries: VideoEntry[], updates: EntryUpdates) => updateEntries(entries, updates, placesOf(entries)),
  ],
  [
    'given the places of another list',
    (entries: VideoEntry[], updates: EntryUpdates) =>
      updateEntries(entries, updates, placesOf([...entries].reverse())),
  ],
  [
    'given the places of a shorter list',
    (entries: VideoEntry[], updates: EntryUpdates) =>
      updateEntries(entries, updates, placesOf(entries.slice(1))),
  ],
])('updateEntries %s', (_, updateEntries) => {
  it.each<[string, EntryUpdates]>([
    ['no updates', new Map()],
    ['a path that is not listed', new Map([['/f/c.mp4', { size: 3 }]])],
    ['the values it has already', new Map([['/f/a.mp4', { size: 1, thumb: null }]])],
    ['an equal date', new Map([['/f/a.mp4', { modified: day }]])],
  ])('keeps the same list for %s', (_, updates) => {
    const before = list();
    expect(updateEntries(before, updates)).toBe(before);
  });

  it('replaces only the changed entries by copies and leaves the old ones as they were', () => {
    const before = list();
    const [a, b] = before;
    const after = updateEntries(
      before,
      new Map([
        ['/f/b.mp4', { duration: 12.5, width: 640, height: 360 }],
        ['/f/a.mp4', { modified: day + 1 }],
      ]),
    );
    expect(after).not.toBe(before);
    expect(before).toEqual(list());
    expect(after[0]).toEqual({ ...a, modified: day + 1 });
    expect(after[1]).toEqual({ ...b, duration: 12.5, width: 640, height: 360 });
    expect([after[0] === a, after[1] === b]).toEqual([false, false]);
  });
});
