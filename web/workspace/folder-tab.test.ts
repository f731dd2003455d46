import { describe, expect, it } from 'vitest';
import { tabLabel } from './folder-tab';
import { createVideoEntry } from './video-entry';

describe('tabLabel', () => {
  it.each([
    ['/home/ana/Clips', 'Clips'],
    ['/home/ana/Clips/', 'Clips'],
    ['/home/ana/Day 1//', 'Day 1'],
    ['/', '/'],
    ['//', '//'],
    ['/mnt/a\\b', 'a\\b'],
    ['/mnt/we\\ird/', 'we\\ird'],
    ['C:\\Clips\\Day 1\\', 'Day 1 (C:)'],
    ['D:\\', 'D: (D:)'],
    ['E:\\', 'E: (E:)'],
    ['\\\\server\\share\\x', 'x'],
  ])('labels %s as %s', (path, label) => expect(tabLabel(path)).toBe(label));
});

describe('createVideoEntry', () => {
  it.each([
    ['a.MP4', 'MP4'],
    ['clip.final.webm', 'WEBM'],
    ['.mp4', ''],
    ['mp4', ''],
    ['trailing.', ''],
  ])('gives %s the format "%s" and nothing gathered yet', (name, format) => {
    expect(createVideoEntry(name, `/clips/${name}`)).toEqual({
      name,
      path: `/clips/${name}`,
      format,
      size: null,
      created: null,
      modified: null,
      readOnly: null,
      duration: null,
      width: null,
      height: null,
      thumb: null,
      blurhash: null,
    });
  });
});
