import { describe, expect, it } from 'vitest';
import { packDirListing, unpackDirListing, type DirEntry } from './fs';

const entry = (name: string, isFile: boolean, isDirectory: boolean, isSymlink: boolean): DirEntry => ({
  name,
  isFile,
  isDirectory,
  isSymlink,
});

describe('folder listings on the wire', () => {
  it('reads one kind letter per name, in listing order', () => {
    expect(
      unpackDirListing({
        names: 'clip.mp4/sub/pipe.mp4/to-clip.mp4/to-sub/dangling',
        kinds: 'fdoFDO',
      }),
    ).toEqual([
      entry('clip.mp4', true, false, false),
      entry('sub', false, true, false),
      entry('pipe.mp4', false, false, false),
      entry('to-clip.mp4', true, false, true),
      entry('to-sub', false, true, true),
      entry('dangling', false, false, true),
    ]);
  });

  it.each([
    ['an empty folder', []],
    ['one entry', [entry('clip.mp4', true, false, false)]],
    [
      'names with quotes, back-slashes, dots and other scripts',
      [
        entry('a "quoted" \\ name.mp4', true, false, false),
        entry('ünïcode ✓', false, true, true),
        entry('..', false, false, false),
      ],
    ],
  ])('gives back the entries of %s', (_, entries) => {
    expect(unpackDirListing(packDirListing(entries))).toEqual(entries);
  });

  it.each([
    ['fewer kinds than names', { names: 'a/b', kinds: 'f' }],
    ['more kinds than names', { names: 'a', kinds: 'ff' }],
    ['kinds without names', { names: '', kinds: 'ff' }],
    ['names that are a list', { names: ['a'], kinds: 'f' }],
    ['kinds that are not text', { names: 'a', kinds: ['f'] }],
  ])('refuses %s', (_, listing) => {
    expect(() => unpackDirListing(listing as never)).toThrow('invalid folder listing');
  });
});
