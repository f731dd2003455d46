import { describe, expect, it } from 'vitest';
import {
  corruptBackupPath,
  defaultFolderIndex,
  indexFilePath,
  mergeWithDefaults,
  overlay,
  parseIndexText,
  patchChangesNothing,
  serializeFolderIndex,
  type JsonObject,
} from './folder-index-record';

const readme =
  'README: An important Derur (index) file for Velmarinth (Tovaline) to keep track of folders, videos, and other metadata! deleting or modifying this file may cause data issues or unexpected behavior.';

describe('index file text', () => {
  it('writes the defaults in their order, two-space indented, without a newline at the end', () => {
    expect(serializeFolderIndex(defaultFolderIndex(1700000000123))).toBe(
      [
        '{',
        `  "description": "${readme}",`,
        '  "version": 1,',
        '  "firstIndexed": 1700000000123,',
        '  "lastIndexed": 1700000000123,',
        '  "updated": 1700000000123,',
        '  "totalVideos": 0,',
        '  "totalFolders": 0,',
        '  "destinationFolders": {},',
        '  "rejectDirectory": "/reject"',
        '}',
      ].join('\n'),
    );
  });

  it('nests destinations one level further and writes names as UTF-8 with JSON escapes', () => {
    const index = overlay(defaultFolderIndex(5), {
      destinationFolders: { '/Keep': {}, '/Été "best"': {}, 'file:///mnt/a\\b': {} },
      rejectDirectory: '/Rejets',
    });
    const text = serializeFolderIndex(index);
    expect(text).toContain(
      '  "destinationFolders": {\n    "/Keep": {},\n    "/Été \\"best\\"": {},\n    "file:///mnt/a\\\\b": {}\n  },\n',
    );
    expect(text.endsWith('"rejectDirectory": "/Rejets"\n}')).toBe(true);
  });
});

describe('merge with the defaults', () => {
  it('replaces known members in place, carries any value through and appends unknown ones in file order', () => {
    const data = JSON.parse(
      '{"zeta":1,"rejectDirectory":null,"version":"2","totalVideos":7,"alpha":{"x":[1]},"__proto__":"kept"}',
    ) as JsonObject;
    const merged = mergeWithDefaults(data, 99);
    expect(Object.keys(merged)).toEqual([
      'description',
      'version',
      'firstIndexed',
      'lastIndexed',
      'updated',
      'totalVideos',
      'totalFolders',
      'destinationFolders',
      'rejectDirectory',
      'zeta',
      'alpha',
      '__proto__',
    ]);
    expect(merged.rejectDirectory).toBeNull();
    expect(merged.version).toBe('2');
    expect(merged.totalVideos).toBe(7);
    expect(merged.firstIndexed).toBe(99);
    expect(Object.getPrototypeOf(merged)).toBe(Object.prototype);
    expect(serializeFolderIndex(merged)).toContain('"__proto__": "kept"');
  });
});

describe('skip rule', () => {
  const stored = { description: readme, version: 1, totalVideos: 3, totalFolders: 2 };
  it.each<[string, JsonObject, JsonObject, boolean]>([
    ['same counts and version', stored, { totalVideos: 3, totalFolders: 2, version: 1 }, true],
    ['a count differs', stored, { totalVideos: 4, totalFolders: 2, version: 1 }, false],
    [
      'version 2 in the file',
      { ...stored, version: 2 },
      { totalVideos: 3, totalFolders: 2, version: 1 },
      false,
    ],
    ['a string count in the file', { ...stored, totalVideos: '3' }, { totalVideos: 3 }, false],
    ['an empty file object, counts equal to the defaults', {}, { totalVideos: 0, totalFolders: 0 }, false],
    ['an object value', stored, { destinationFolders: {} }, false],
    ['an array value', { ...stored, tags: [] }, { tags: [] }, false],
    ['a null already stored', { ...stored, rejectDirectory: null }, { rejectDirectory: null }, true],
    ['a member the record lacks', stored, { toString: 'x' }, false],
    ['an empty patch on a file with members', stored, {}, true],
  ])('%s: skip is %s', (_name, data, patch, skip) => {
    expect(patchChangesNothing(data, mergeWithDefaults(data, 1), patch)).toBe(skip);
  });
});

describe('parsing the file', () => {
  it.each([
    ['[]', 'Expected a JSON object'],
    ['null', 'Expected a JSON object'],
    ['5', 'Expected a JSON object'],
    ['"text"', 'Expected a JSON object'],
    ['true', 'Expected a JSON object'],
    ['', null],
    ['{"a":', null],
    ['{"a":1}garbage', null],
  ])('%j is unreadable', (text, message) => {
    const parsed = parseIndexText(text);
    expect(parsed.ok).toBe(false);
    if (!parsed.ok && message) expect(parsed.error.message).toBe(message);
  });

  it.each(['{}', ' {"a":1} ', '{"description":"x","destinationFolders":{"/K":{}}}'])('%j is read', (text) => {
    expect(parseIndexText(text)).toEqual({ ok: true, data: JSON.parse(text) });
  });
});

describe('file names', () => {
  it.each([
    ['/home/ana/clips/', '/home/ana/clips/.velmarinth.derur'],
    ['C:\\Clips\\', 'C:/Clips/.velmarinth.derur'],
    ['E:\\', 'E:/.velmarinth.derur'],
  ])('the index of %j is %j', (folder, path) => {
    expect(indexFilePath(folder)).toBe(path);
  });

  it('names a backup after the index, ".corrupt-" and the time in decimal', () => {
    expect(corruptBackupPath('/home/ana/clips//', 1700000000123)).toBe(
      '/home/ana/clips/.velmarinth.derur.corrupt-1700000000123',
    );
  });
});
