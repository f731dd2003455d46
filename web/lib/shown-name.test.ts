import { describe, expect, it } from 'vitest';
import { shownName } from './shown-name';

describe('shownName', () => {
  it.each([
    ['caf\uefe9.mp4', 'caf\ufffd.mp4'],
    ['/clips/\uef80\uefff/a.mp4', '/clips/\ufffd\ufffd/a.mp4'],
    ['café.mp4', 'café.mp4'],
    ['\uef7f\uf000\ufffd', '\uef7f\uf000\ufffd'],
    ['', ''],
  ])('shows %j as %j', (text, shown) => {
    expect(shownName(text)).toBe(shown);
  });
});
