import { describe, expect, it } from 'vitest';
import { prettyTitle } from './pretty-title';

const opts = (on: string[]) => ({
  removeExtension: on.includes('ext'),
  removeDate: on.includes('date'),
  removeHyphens: on.includes('hyphens'),
  removeUnderscores: on.includes('underscores'),
});

describe('prettyTitle', () => {
  it.each([
    // date and extension removed
    ['holiday_2023-05-17_14-30-00.mp4', ['ext', 'date'], 'holiday'],
    ['VID_20230517_143000.mp4', ['ext', 'date'], 'VID'],
    ['clip 17.05.2023.mov', ['ext', 'date'], 'clip'],
    ['2023-05-17.mp4', ['ext', 'date'], '2023-05-17'],
    ['take120230517.mp4', ['ext', 'date'], 'take120230517'],
    ['a 2023.05.17T09:15 b.mkv', ['ext', 'date'], 'a b'],
    ['trip 1999-12-31 x 2000_01_01.mp4', ['ext', 'date'], 'trip x'],
    // a day-first date needs its separators; an impossible month is no date
    ['clip 17052023.mp4', ['ext', 'date'], 'clip 17052023'],
    ['clip 2023-13-01.mp4', ['ext', 'date'], 'clip 2023-13-01'],
    // hyphens and underscores
    ['my-clip--final.mp4', ['ext', 'hyphens'], 'my clip final'],
    ['my__clip_final.mp4', ['ext', 'underscores'], 'my clip final'],
    ['  -a-  .mp4', ['ext', 'hyphens'], 'a'],
    // only the extension: the base is kept exactly
    ['two  blanks .mp4', ['ext'], 'two  blanks '],
    // extension kept: appended after every other step
    ['my-clip.mp4', ['hyphens'], 'my clip.mp4'],
    ['2023-05-17.mp4', ['date'], '2023-05-17.mp4'],
    ['clip.tar.mp4', ['ext'], 'clip.tar'],
    // names without an extension
    ['clip.', ['ext'], 'clip.'],
    ['noext', ['ext'], 'noext'],
    ['.hidden', ['ext'], ''],
    ['dir.d/file', ['ext'], 'dir.d/file'],
    ['x.mp4', [], 'x.mp4'],
  ])('%s with %j gives %s', (name, on, expected) => {
    expect(prettyTitle(name, opts(on))).toBe(expected);
  });

  it('is stable across calls (the date pattern keeps no state between them)', () => {
    const o = opts(['ext', 'date']);
    expect(prettyTitle('a 2023-05-17.mp4', o)).toBe('a');
    expect(prettyTitle('a 2023-05-17.mp4', o)).toBe('a');
  });
});
