import { describe, expect, it } from 'vitest';
import type { DirEntry } from '../platform/fs';
import { countClips, listFolderEntries, syncChange } from './folder-listing';
import { isRecognisedName, recognisedExtensionsFor } from './recognised-types';
import { createVideoEntry } from './video-entry';

const file = (name: string): DirEntry => ({ name, isFile: true, isDirectory: false, isSymlink: false });
const dir = (name: string): DirEntry => ({ name, isFile: false, isDirectory: true, isSymlink: false });
const special = (name: string): DirEntry => ({ name, isFile: false, isDirectory: false, isSymlink: false });
const link = (name: string, target: 'file' | 'dir' | 'dangling'): DirEntry => ({
  name,
  isFile: target === 'file',
  isDirectory: target === 'dir',
  isSymlink: true,
});

const mp4Only = (name: string) => isRecognisedName(name, new Set(['mp4']));

describe('listFolderEntries', () => {
  it('lists clips and sub-folders in listing order, leaving out other files and non-regular ones', () => {
    const listed = listFolderEntries(
      '/home/ana/Clips/',
      [
        file('a.MP4'),
        file('b.txt'),
        file('.mp4'),
        dir('x'),
        file('mp4'),
        special('pipe.mp4'),
        link('l.mp4', 'file'),
        link('d.mp4', 'dangling'),
        link('y', 'dir'),
      ],
      mp4Only,
    );
    expect(listed.folders).toEqual(['/home/ana/Clips/x', '/home/ana/Clips/y']);
    expect(listed.videos.map((v) => [v.name, v.path, v.format])).toEqual([
      ['a.MP4', '/home/ana/Clips/a.MP4', 'MP4'],
      ['.mp4', '/home/ana/Clips/.mp4', ''],
      ['mp4', '/home/ana/Clips/mp4', ''],
      ['l.mp4', '/home/ana/Clips/l.mp4', 'MP4'],
    ]);
    expect(countClips([file('a.mp4'), special('b.mp4'), dir('c.mp4'), file('d.txt')], mp4Only)).toBe(1);
  });

  it('joins names to the root folder with one slash', () => {
    expect(listFolderEntries('/', [file('a.mp4'), dir('home')], mp4Only)).toEqual({
      folders: ['/home'],
      videos: [createVideoEntry('a.mp4', '/a.mp4')],
    });
  });

  it('reuses the earlier record of a clip by name, with what it gathered', () => {
    const earlier = { ...createVideoEntry('a.mp4', '/c/a.mp4'), duration: 12 };
    const listed = listFolderEntries('/c', [file('b.mp4'), file('a.mp4')], mp4Only, [earlier]);
    expect(listed.videos[1]).toBe(earlier);
    expect(listed.videos[0]?.duration).toBeNull();
  });
});

describe('recognised types', () => {
  it('adds the extensions of every family the engine accepts one type of', () => {
    const accepted = new Set(['video/webm; codecs="vp8"', 'audio/mpeg']);
    expect([...recognisedExtensionsFor((type) => accepted.has(type))].sort()).toEqual(['mkv', 'mp3', 'webm']);
  });

  it('recognises nothing when the test accepts nothing or throws', () => {
    expect(recognisedExtensionsFor(() => false).size).toBe(0);
    expect(
      recognisedExtensionsFor(() => {
        throw new Error('no engine');
      }).size,
    ).toBe(0);
  });

  it.each([
    ['a.MP4', true],
    ['.mp4', true],
    ['mp4', true],
    ['a.mp4.part', false],
    ['a.mp', false],
  ])('judges %s by the text after its last dot: %s', (name, recognised) => {
    expect(mp4Only(name)).toBe(recognised);
  });
});

describe('syncChange', () => {
  const clip = (name: string) => createVideoEntry(name, `/c/${name}`);

  it('keeps staying clips in place and appends new ones in listing order', () => {
    const [a, b, c] = [clip('a.mp4'), clip('b.mp4'), clip('c.mp4')];
    const listed = { videos: [clip('d.mp4'), c, a, clip('e.mp4')], folders: [] };
    const change = syncChange({ videos: [a, b, c], folders: [] }, listed);
    expect(change.videos?.map((v) => v.name)).toEqual(['a.mp4', 'c.mp4', 'd.mp4', 'e.mp4']);
    expect(change.videos?.[0]).toBe(a);
    expect(change.folders).toBeNull();
  });

  it('changes nothing when the same clips come back in another order', () => {
    const [a, b] = [clip('a.mp4'), clip('b.mp4')];
    expect(
      syncChange(
        { videos: [a, b], folders: ['/c/x', '/c/y'] },
        { videos: [b, a], folders: ['/c/y', '/c/x'] },
      ),
    ).toEqual({
      videos: null,
      folders: null,
    });
  });

  it.each([
    [['/c/x'], ['/c/x', '/c/y']],
    [['/c/x', '/c/y'], ['/c/x']],
    [['/c/x'], ['/c/z']],
  ])('replaces sub-folders %j by the listed %j', (current, listed) => {
    expect(syncChange({ videos: [], folders: current }, { videos: [], folders: listed }).folders).toEqual(
      listed,
    );
  });
});
