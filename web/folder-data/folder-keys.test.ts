import { describe, expect, it } from 'vitest';
import { destinationKeyForName, resolveFolderKey } from './folder-keys';

describe('resolveFolderKey', () => {
  it.each([
    ['/', '/clips'],
    ['/reject', '/clips/reject'],
    ['/Keep/Best/', '/clips/Keep/Best'],
    ['Keep', '/clips/Keep'],
    ['/..x/a..', '/clips/..x/a..'],
    ['/a\\..\\b', '/clips/a\\..\\b'],
    ['file:///mnt/archive', '/mnt/archive'],
    ['file:///', '/'],
    // Never resolved: escapes, NUL, and keys that give no absolute path here.
    ['/..', null],
    ['/../outside', null],
    ['/Keep/../../etc', null],
    ['/./Keep', null],
    ['..', null],
    ['/Ke\0ep', null],
    ['file:///mnt/../etc', null],
    ['file://relative', null],
    ['D:/Archive', null],
  ])('%j gives %j inside /clips', (key, path) => {
    expect(resolveFolderKey('/clips/', key)).toBe(path);
  });
});

describe('destinationKeyForName', () => {
  it.each([
    ['  /Keep ', { ok: true, name: 'Keep', key: '/Keep' }],
    ['\\\\//Keep//', { ok: true, name: 'Keep', key: '/Keep' }],
    ['a/b', { ok: true, name: 'a/b', key: '/a/b' }],
    ['Day 1 .. best', { ok: true, name: 'Day 1 .. best', key: '/Day 1 .. best' }],
    ['...', { ok: true, name: '...', key: '/...' }],
    ['', { ok: false, name: '', error: null }],
    [' // \\ ', { ok: false, name: '', error: null }],
    ['..', { ok: false, name: '..', error: 'Invalid folder name: ..' }],
    ['/../up', { ok: false, name: '../up', error: 'Invalid folder name: ../up' }],
    ['a/./b', { ok: false, name: 'a/./b', error: 'Invalid folder name: a/./b' }],
    ['a\0b', { ok: false, name: 'a\0b', error: 'Invalid folder name: a\0b' }],
  ])('%j', (text, answer) => {
    expect(destinationKeyForName(text)).toEqual(answer);
  });
});
