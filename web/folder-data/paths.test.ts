import { describe, expect, it } from 'vitest';
import { isDrivePath, normalizePath, relativeToFolder, resolveInFolder } from './paths';

describe('normalizePath', () => {
  it.each([
    ['C:\\Clips\\\\', 'C:/Clips'],
    ['C:\\', 'C:'],
    ['C:/Clips//x/', 'C:/Clips//x'],
    ['\\\\server\\share\\', '//server/share'],
    ['/', ''],
    ['', ''],
    ['/home/ana/clips/', '/home/ana/clips'],
    ['/home/ana/clips///', '/home/ana/clips'],
    ['/home/ana/./clips/../x', '/home/ana/./clips/../x'],
    ['/home/ana/Clips', '/home/ana/Clips'],
    // In a POSIX path "\" is part of a name, not a separator.
    ['/home/ana/a\\b', '/home/ana/a\\b'],
  ])('%j gives %j', (input, expected) => {
    expect(normalizePath(input)).toBe(expected);
  });
});

describe('isDrivePath', () => {
  it.each([
    ['C:/Clips', true],
    ['d:/', true],
    ['C:', false],
    ['C:\\Clips', false],
    ['1:/x', false],
    ['CD:/x', false],
    ['/home/ana', false],
    ['file:///home/ana', false],
  ])('%j is %s', (input, expected) => {
    expect(isDrivePath(input)).toBe(expected);
  });
});

describe('relativeToFolder', () => {
  it.each([
    ['C:\\Clips', 'C:/Clips/', '/'],
    ['C:/Clips', 'C:\\Clips\\Keep\\A', '/Keep/A'],
    ['C:/Clips', 'C:/ClipsOld/x', 'C:/ClipsOld/x'],
    ['C:/Clips', 'c:/clips/x', 'c:/clips/x'],
    ['C:/Clips', 'D:\\Archive\\', 'D:/Archive'],
    ['/home/ana/clips', '/home/ana/clips/', '/'],
    ['/home/ana/clips/', '/home/ana/clips/Keep/Best', '/Keep/Best'],
    ['/home/ana/clips', '/home/ana/clipsOld/x', 'file:///home/ana/clipsOld/x'],
    ['/home/ana/clips', '/home/ana/Clips/x', 'file:///home/ana/Clips/x'],
    ['/home/ana/clips', '/mnt/archive/', 'file:///mnt/archive'],
    ['/home/ana/clips', '/home/ana', 'file:///home/ana'],
    ['/home/ana/clips', '/home/ana/clips/a\\b', '/a\\b'],
  ])('of %j and %j is %j', (folder, path, key) => {
    expect(relativeToFolder(folder, path)).toBe(key);
  });
});

describe('resolveInFolder', () => {
  it.each([
    ['C:\\Clips\\', '/reject', 'C:/Clips/reject'],
    ['C:\\Clips\\', 'Keep', 'C:/Clips/Keep'],
    ['C:\\Clips\\', 'd:\\Archive', 'd:/Archive'],
    ['C:\\Clips\\', '/', 'C:/Clips/'],
    ['C:/Clips', '/Keep/Best', 'C:/Clips/Keep/Best'],
    ['/home/ana/clips', '/reject', '/home/ana/clips/reject'],
    ['/home/ana/clips/', '/', '/home/ana/clips/'],
    ['/home/ana/clips', 'Keep', '/home/ana/clips/Keep'],
    ['/home/ana/clips', 'file:///mnt/archive', '/mnt/archive'],
    ['/home/ana/clips', 'file:///home/ana/clipsOld/x/', '/home/ana/clipsOld/x'],
    ['/home/ana/clips', 'file:///', '/'],
    ['/home/ana/clips', 'D:/Archive', 'D:/Archive'],
  ])('of %j and %j is %j', (folder, key, path) => {
    expect(resolveInFolder(folder, key)).toBe(path);
  });

  it.each([
    ['/home/ana/clips', '/home/ana/clips/Keep/Best'],
    ['/home/ana/clips', '/home/ana/clips'],
    ['/home/ana/clips', '/mnt/archive'],
    ['/home/ana/clips', '/home/ana/clipsOld'],
    ['/home/ana/clips', '/home/ana/clips/odd\\name'],
    ['/home/ana/clips', '/'],
    ['C:/Clips', 'C:/Clips/Keep'],
    ['C:/Clips', 'D:/Archive'],
  ])('a key made from %j and %j resolves back to the same folder', (folder, path) => {
    const key = relativeToFolder(folder, path);
    expect(normalizePath(resolveInFolder(folder, key))).toBe(normalizePath(path));
  });

  it('never resolves the key of an outside POSIX folder inside the opened folder', () => {
    const key = relativeToFolder('/home/ana/clips', '/mnt/archive');
    expect(resolveInFolder('/home/ana/clips', key).startsWith('/home/ana/clips')).toBe(false);
  });
});
