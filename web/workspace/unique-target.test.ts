import { beforeEach, describe, expect, it } from 'vitest';
import { MemoryFs } from '../folder-data/memory-fs.test-support';
import { installFakeBridge, type FakeBridge } from '../platform/fake';
import { moveToFreeName, splitExtension, uniqueTargetPath } from './unique-target';

const rejects = '/home/ana/clips/reject';
let bridge: FakeBridge;
let disk: MemoryFs;

beforeEach(() => {
  bridge = installFakeBridge();
  disk = new MemoryFs(bridge).addDir(rejects);
});

describe('uniqueTargetPath', () => {
  it.each([
    ['clip.mp4', [], 'clip.mp4'],
    ['clip.mp4', ['clip.mp4'], 'clip (1).mp4'],
    ['clip.mp4', ['clip.mp4', 'clip (1).mp4'], 'clip (2).mp4'],
    ['clip.mp4', ['clip (1).mp4'], 'clip.mp4'],
    ['a.b.mp4', ['a.b.mp4'], 'a.b (1).mp4'],
    ['notes', ['notes'], 'notes (1)'],
    ['.hidden', ['.hidden'], '.hidden (1)'],
    ['clip.', ['clip.'], 'clip (1).'],
  ])('%s with %j taken gives %s', async (name, taken, free) => {
    for (const t of taken) disk.setFile(`${rejects}/${t}`, t);
    expect(await uniqueTargetPath(rejects, name)).toBe(`${rejects}/${free}`);
    expect(await uniqueTargetPath(`${rejects}/`, name)).toBe(`${rejects}/${free}`);
  });

  it('splits at the last dot unless it is the first character', () => {
    expect(splitExtension('a.b.mp4')).toEqual({ base: 'a.b', ext: '.mp4' });
    expect(splitExtension('.hidden')).toEqual({ base: '.hidden', ext: '' });
  });
});

describe('moveToFreeName', () => {
  const source = '/home/ana/clips/clip.mp4';

  it('takes the next number when a file appears between the test and the rename; nothing is replaced', async () => {
    disk.setFile(source, 'mine');
    disk.setFile(`${rejects}/clip.mp4`, 'older');
    // Another program creates "clip (1).mp4" right after it was found free.
    let raced = false;
    bridge.handle('plugin:fs|exists', ({ path }) => {
      const found = disk.files.has(path) || disk.dirs.has(path);
      if (path === `${rejects}/clip (1).mp4` && !raced) {
        raced = true;
        disk.setFile(path, 'theirs');
        return false;
      }
      return found;
    });
    expect(await moveToFreeName(source, rejects, 'clip.mp4')).toBe(`${rejects}/clip (2).mp4`);
    expect(disk.text(`${rejects}/clip.mp4`)).toBe('older');
    expect(disk.text(`${rejects}/clip (1).mp4`)).toBe('theirs');
    expect(disk.text(`${rejects}/clip (2).mp4`)).toBe('mine');
    expect(disk.files.has(source)).toBe(false);
    expect(bridge.callsTo('plugin:fs|rename').every((c) => c.args.noReplace)).toBe(true);
  });

  it('fails a move to another file system and leaves the file where it was', async () => {
    disk.setFile(source, 'mine');
    disk.failNext('rename', 'Invalid cross-device link (os error 18)');
    await expect(moveToFreeName(source, rejects, 'clip.mp4')).rejects.toThrow('(os error 18)');
    expect(disk.text(source)).toBe('mine');
    expect(disk.list(rejects)).toEqual([]);
  });
});
