import { describe, expect, it } from 'vitest';
import { resolvePastedPath } from './pasted-path';

const home = () => Promise.resolve('/home/ana');

describe('resolvePastedPath', () => {
  it.each([
    ['/home/ana/Clips', '/home/ana/Clips'],
    ['/', '/'],
    ['~', '/home/ana'],
    ['~/Clips/Day 1', '/home/ana/Clips/Day 1'],
    ['file:///home/ana/My%20Clips', '/home/ana/My Clips'],
    ['file://localhost/srv/x', '/srv/x'],
    ['FILE:///srv/%C3%A9t%C3%A9', '/srv/été'],
    ['Clips', null],
    ['./Clips', null],
    ['~ana/Clips', null],
    ['C:\\Clips', null],
    ['file://server/share', null],
    ['file:///bad%zz', null],
    ['http://example.com/x', null],
  ])('turns %s into %s', async (text, path) => expect(await resolvePastedPath(text, home)).toBe(path));

  it('gives the root for "~" when the home folder is the root', async () => {
    expect(await resolvePastedPath('~', () => Promise.resolve('/'))).toBe('/');
    expect(await resolvePastedPath('~/x', () => Promise.resolve('/'))).toBe('/x');
  });
});
