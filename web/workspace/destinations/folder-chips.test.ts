import { describe, expect, it } from 'vitest';
import { defaultFolderIndex, type FolderIndex, type JsonObject } from '../../folder-data';
import { chipKindOf, folderChipsOf, isNotCreated, lastSegment, rejectsPathOf } from './folder-chips';

const folder = '/home/ana/clips';
const index = (members: JsonObject): FolderIndex => ({ ...defaultFolderIndex(0), ...members });
const destinations = (...keys: string[]) => Object.fromEntries(keys.map((k) => [k, {}]));

describe('folderChipsOf', () => {
  it.each<[string, FolderIndex | null, [string, string][]]>([
    ['no record: only the default rejects chip', null, [[`${folder}/reject`, 'rejects']]],
    [
      'destinations in stored order after the rejects chip',
      index({ destinationFolders: destinations('/Keep', 'file:///mnt/archive', '/a/b', '/') }),
      [
        [`${folder}/reject`, 'rejects'],
        [`${folder}/Keep`, 'destination'],
        ['/mnt/archive', 'destination'],
        [`${folder}/a/b`, 'destination'],
        [folder, 'destination'],
      ],
    ],
    [
      'a destination that is the rejects folder is left out',
      index({ rejectDirectory: '/Keep/', destinationFolders: destinations('/Keep', '/Best') }),
      [
        [`${folder}/Keep`, 'rejects'],
        [`${folder}/Best`, 'destination'],
      ],
    ],
    [
      'keys written in other forms for one folder give it one chip, the first in stored order',
      index({
        destinationFolders: destinations('/Keep', `file://${folder}/Keep`, '/Keep/', 'Keep', '/Best'),
      }),
      [
        [`${folder}/reject`, 'rejects'],
        [`${folder}/Keep`, 'destination'],
        [`${folder}/Best`, 'destination'],
      ],
    ],
    [
      'keys that would leave the folder have no chip',
      index({ rejectDirectory: '/../up', destinationFolders: destinations('/../../etc', 'D:/x', '/ok') }),
      [[`${folder}/ok`, 'destination']],
    ],
    [
      'a rejects folder that is not a text counts as "/reject"; a malformed list as none',
      index({ rejectDirectory: null, destinationFolders: ['/Keep'] }),
      [[`${folder}/reject`, 'rejects']],
    ],
  ])('%s', (_, derur, chips) => {
    expect(folderChipsOf(`${folder}/`, derur).map((c) => [c.path, c.kind])).toEqual(chips);
  });
});

describe('chipKindOf', () => {
  const derur = index({ rejectDirectory: '/Trash', destinationFolders: destinations('/Keep', '/Trash') });
  it.each([
    [`${folder}/Trash/`, 'rejects'],
    [`${folder}/Keep`, 'destination'],
    [`${folder}/reject`, 'plain'],
    [`${folder}/Keeps`, 'plain'],
    ['/mnt/archive', 'plain'],
  ])('%s is %s', (path, kind) => {
    expect(chipKindOf(path, folder, derur)).toBe(kind);
  });

  it('knows an outside destination by its absolute key', () => {
    const outside = index({ destinationFolders: destinations('file:///mnt/archive') });
    expect(chipKindOf('/mnt/archive/', folder, outside)).toBe('destination');
  });

  it('gives no rejects path for a key that would leave the folder', () => {
    expect(rejectsPathOf(folder, index({ rejectDirectory: '/..' }))).toBeNull();
    expect(chipKindOf('/home/ana', folder, index({ rejectDirectory: '/..' }))).toBe('plain');
  });
});

describe('isNotCreated', () => {
  it.each([
    [`${folder}/reject`, [`${folder}/Keep`], false, true],
    [`${folder}/Keep/`, [`${folder}/Keep`], false, false],
    [`${folder}/reject`, [], true, false],
  ])('%s among %j while scanning %s: %s', (path, folders, scanning, answer) => {
    expect(isNotCreated(path, folders, scanning)).toBe(answer);
  });
});

describe('lastSegment', () => {
  it.each([
    ['/Keep/Best/', 'Best'],
    ['/', '/'],
    ['Keep', 'Keep'],
    ['file:///mnt/archive', 'archive'],
    ['/clips/a\\b', 'a\\b'],
    ['C:\\Clips\\Day 1\\', 'Day 1'],
  ])('%j gives %j', (text, segment) => {
    expect(lastSegment(text)).toBe(segment);
  });
});
