import { describe, expect, it } from 'vitest';
import {
  appliedSearchOf,
  countText,
  emptyStateText,
  extensionCounts,
  clipTypes,
  extensionOf,
  passingIndexes,
  searchTerms,
} from './video-filters';

const clips = (...names: string[]) => names.map((name) => ({ name }));

describe('extensions', () => {
  it.each([
    ['clip.MP4', 'mp4'],
    ['a.b.mkv', 'mkv'],
    ['.hidden', ''],
    ['noext', ''],
    ['trailing.', ''],
  ])('%s → %s', (name, ext) => expect(extensionOf(name)).toBe(ext));

  it('counts by count, ties in the order of first occurrence', () => {
    const list = clips('a.webm', 'b.mp4', 'c.MKV', 'd.mp4', 'e.mkv', 'noext', '.mp4', 'f.mov');
    expect(extensionCounts(list)).toEqual([
      ['mp4', 2],
      ['mkv', 2],
      ['webm', 1],
      ['mov', 1],
    ]);
  });
});

describe('search and filters', () => {
  const list = clips('Beach Day.mp4', 'day at the BEACH.mkv', 'night.mp4', 'song.mp3', 'voice.M4A', 'raw');

  it.each<[string, string[], string[]]>([
    ['  beach   DAY ', [], ['Beach Day.mp4', 'day at the BEACH.mkv']],
    ['', ['mp3', 'm4a'], ['Beach Day.mp4', 'day at the BEACH.mkv', 'night.mp4', 'raw']],
    ['a', ['mp3', 'm4a', 'mkv'], ['Beach Day.mp4', 'raw']],
    ['.mp', ['mp4'], ['song.mp3']],
    ['zzz', [], []],
  ])('search %j hiding %j', (text, hidden, expected) => {
    const passed = passingIndexes(list, clipTypes(list), searchTerms(appliedSearchOf(text)), new Set(hidden));
    expect((passed ?? list.map((_, index) => index)).map((index) => list[index]!.name)).toEqual(expected);
  });

  // The names as a user types them or as other systems store them: composed
  // or with combining accents, Greek capitals whose lower case ends a word.
  it.each<[string, string[]]>([
    ['café', ['Cafe\u0301 decomposed.mp4', 'Café composed.mp4']],
    ['Cafe\u0301', ['Cafe\u0301 decomposed.mp4', 'Café composed.mp4']],
    ['ΟΔΟΣ', ['ΟΔΟΣΤ 1.mp4', 'οδος.mp4']],
    ['οδοσ', ['ΟΔΟΣΤ 1.mp4', 'οδος.mp4']],
    ['İstanbul', ['İstanbul.mp4']],
    ['[x](y).+*?^$|\\', ['[x](y).+*?^$|\\ odd.mp4']],
  ])('search %j finds the same text however it is written', (text, expected) => {
    const folder = clips(
      'Cafe\u0301 decomposed.mp4',
      'Café composed.mp4',
      'ΟΔΟΣΤ 1.mp4',
      'οδος.mp4',
      'İstanbul.mp4',
      'istanbul.mp4',
      '[x](y).+*?^$|\\ odd.mp4',
    );
    const passed = passingIndexes(folder, clipTypes(folder), searchTerms(appliedSearchOf(text)), new Set());
    expect((passed ?? []).map((index) => folder[index]!.name)).toEqual(expected);
  });

  it.each<[string, string, string[]]>([
    ['no terms and nothing hidden', '', []],
    ['only types the folder lacks hidden', '', ['mp3', 'm4a']],
    ['a term that every name holds', 'CLIP', ['mp3']],
  ])('answers null (every clip passes) with %s', (_, text, hidden) => {
    const folder = clips('clip 1.mp4', 'clip 2.MKV', 'clip');
    expect(
      passingIndexes(folder, clipTypes(folder), searchTerms(appliedSearchOf(text)), new Set(hidden)),
    ).toBe(null);
  });

  it('reads a search of only white space as no terms', () => {
    expect(searchTerms(appliedSearchOf('   '))).toEqual([]);
  });

  it('names the search or the hidden types in the empty state', () => {
    expect(emptyStateText('  Beach Day ')).toBe('No videos match "Beach Day"');
    expect(emptyStateText('   ')).toBe('All file types are hidden');
  });

  it.each<[string, string[], string | null]>([
    ['', ['mp3', 'm4a'], '3 of 40'],
    ['x', [], '3 of 40'],
    ['', [], null],
  ])('count with search %j hiding %j', (applied, hidden, expected) => {
    expect(countText(applied, new Set(hidden), 3, 40)).toBe(expected);
  });
});
