import { describe, expect, it } from 'vitest';
import {
  corruptBackupPath,
  defaultFolderIndex,
  indexFilePath,
  memberOrderOf,
  mergeWithDefaults,
  overlay,
  parseIndexText,
  patchChangesNothing,
  serializeFolderIndex,
  type JsonObject,
  type MemberOrder,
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
    expect(parseIndexText(text)).toMatchObject({ ok: true, data: JSON.parse(text) });
  });

  it('keeps the order of every member name, integer-like ones included', () => {
    const text =
      ' { "b" : 1, "10": {"z": [ {"9": 0, "x": "a \\" } { ] ,"}, -1.5e3 ], "2": null}, "a\\u0041": true, "10": {"y": 1} } ';
    const order = memberOrderOf(text);
    const names = (o: MemberOrder): unknown =>
      o instanceof Map ? [...o].map(([k, v]) => [k, names(v)]) : Array.isArray(o) ? o.map(names) : null;
    // "10" keeps its first place and takes the last value, as JSON.parse does.
    expect(names(order)).toEqual([
      ['b', null],
      ['10', [['y', null]]],
      ['aA', null],
    ]);
    const nested = memberOrderOf('[{"9":0,"x":{"3":1,"c":2}}, 5]');
    expect(names(nested)).toEqual([
      [
        ['9', null],
        [
          'x',
          [
            ['3', null],
            ['c', null],
          ],
        ],
      ],
      null,
    ]);
  });

  it('writes back a stored number that a script number cannot hold as the file had it, at any depth', () => {
    const text = [
      '{"id": 12345678901234567890, "far": 1e400, "near": -2E-400, "fine": 0.1000000000000000055511151231257827,',
      '"plain": 1.50, "whole": 1.0e2, "list": [9007199254740993, 7],',
      '"destinationFolders": {"/K": {"n": 123456789012345678901234567890}}, "totalVideos": 1e400}',
    ].join('');
    const parsed = parseIndexText(text);
    if (!parsed.ok) throw parsed.error;
    // A member the program sets is written in its own form.
    const index = { ...mergeWithDefaults(parsed.data, 5), totalVideos: 3 };
    const written = serializeFolderIndex(index, parsed.order);
    for (const line of [
      '"id": 12345678901234567890,',
      '"far": 1e400,',
      '"near": -2E-400,',
      '"fine": 0.1000000000000000055511151231257827,',
      '"plain": 1.5,',
      '"whole": 100,',
      '"n": 123456789012345678901234567890',
      '"totalVideos": 3,',
    ])
      expect(written).toContain(line);
    expect(written).toContain('"list": [\n    9007199254740993,\n    7\n  ]');
    // Read again, the text gives the same values and writes the same text.
    const again = parseIndexText(written);
    if (!again.ok) throw again.error;
    expect(again.data).toEqual(JSON.parse(written));
    expect(serializeFolderIndex(mergeWithDefaults(again.data, 5), again.order)).toBe(written);
  });

  it('writes the same text as JSON.stringify when no name is integer-like', () => {
    const text =
      '{"description":"x","note":[1,{"b":[],"a":{}},"q\\"x"],"destinationFolders":{"/K":{},"/A":{"n":-0.5}}}';
    const parsed = parseIndexText(text);
    if (!parsed.ok) throw parsed.error;
    const merged = mergeWithDefaults(parsed.data, 5);
    expect(serializeFolderIndex(merged, parsed.order)).toBe(JSON.stringify(merged, null, 2));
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
