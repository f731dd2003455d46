import { describe, expect, it } from 'vitest';
import { cycleTableSort, nameCollator, sortVideos, type SortKey, type TableSort } from './sort-videos';

const clip = (name: string, size: number | null = null, duration: number | null = null) => ({
  name,
  size,
  duration,
});
const names = (list: { name: string }[]) => list.map((c) => c.name);

describe('sortVideos', () => {
  it.each<[string, (number | null)[], boolean, (number | null)[]]>([
    ['size ascending, null last', [3, null, 5], false, [3, 5, null]],
    ['size descending, null still last', [3, null, 5], true, [5, 3, null]],
    ['all null keep their order', [null, null], false, [null, null]],
    ['zero is a number', [null, 0, -1], false, [-1, 0, null]],
  ])('%s', (_, sizes, desc, expected) => {
    const list = sizes.map((s, i) => clip(`c${i}`, s));
    expect(sortVideos(list, 'size', desc).map((c) => c.size)).toEqual(expected);
  });

  it('sorts durations like sizes and keeps the listing order of equal ones', () => {
    const list = [clip('a', null, 5), clip('b', null, null), clip('c', null, 2), clip('d', null, 5)];
    expect(names(sortVideos(list, 'duration', false))).toEqual(['c', 'a', 'd', 'b']);
    expect(names(sortVideos(list, 'duration', true))).toEqual(['a', 'd', 'c', 'b']);
  });

  it.each<[string[], boolean, string[]]>([
    [['clip 10.mp4', 'clip 9.mp4', 'clip 1.mp4'], false, ['clip 1.mp4', 'clip 9.mp4', 'clip 10.mp4']],
    [['clip 10.mp4', 'clip 9.mp4', 'clip 1.mp4'], true, ['clip 10.mp4', 'clip 9.mp4', 'clip 1.mp4']],
    // letter case and accents compare equal: listing order stays
    [['beach.mp4', 'Beach.mp4'], false, ['beach.mp4', 'Beach.mp4']],
    [['Beach.mp4', 'beach.mp4'], true, ['Beach.mp4', 'beach.mp4']],
    [['café.mp4', 'cafe.mp4', 'Bar.mp4'], false, ['Bar.mp4', 'café.mp4', 'cafe.mp4']],
  ])('by name %j desc=%s', (input, desc, expected) => {
    expect(
      names(
        sortVideos(
          input.map((n) => clip(n)),
          'name',
          desc,
        ),
      ),
    ).toEqual(expected);
  });

  // A system in the "C" locale gives the web view "en-US-u-va-posix", whose own
  // collation puts every capital before every small letter.
  it.each(['en-US-u-va-posix', 'en-US-POSIX', 'en-US'])('compares names without case in %s', (locale) => {
    const collator = nameCollator(locale);
    expect(collator.compare('Beach.mp4', 'beach.mp4')).toBe(0);
    expect(collator.compare('Zebra.mp4', 'apple.mp4')).toBeGreaterThan(0);
    expect(collator.compare('clip 9.mp4', 'clip 10.mp4')).toBeLessThan(0);
  });

  it('leaves its input alone', () => {
    const list = [clip('b'), clip('a')];
    sortVideos(list, 'name', false);
    expect(names(list)).toEqual(['b', 'a']);
  });
});

describe('cycleTableSort', () => {
  it.each<[TableSort | null, SortKey, TableSort | null]>([
    [null, 'name', { key: 'name', desc: false }],
    [{ key: 'name', desc: false }, 'name', { key: 'name', desc: true }],
    [{ key: 'name', desc: true }, 'name', null],
    [{ key: 'name', desc: true }, 'size', { key: 'size', desc: false }],
    [{ key: 'size', desc: false }, 'duration', { key: 'duration', desc: false }],
  ])('%j clicked on %s gives %j', (current, key, expected) => {
    expect(cycleTableSort(current, key)).toEqual(expected);
  });
});
