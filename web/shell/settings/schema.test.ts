import { describe, expect, it } from 'vitest';
import { defaultSettings, settingKeys, validateSetting, type SettingKey } from './schema';

// member, default, a valid stored value (and what it loads as), an invalid stored value
const table: [SettingKey, unknown, unknown, unknown][] = [
  ['lastFolder', undefined, '/home/me/clips', 42],
  ['adaptiveVolume', true, false, 'yes'],
  ['volumeOnFastForward', 25, 250, '25'],
  ['videoStart', 'beginning', 'last-position', 'end'],
  ['fastForwardSpeed', 2, 1.5, '2'],
  ['theme', 'system', 'dark', 'blue'],
  ['generateBlurhash', true, false, 1],
  ['generateThumbnails', true, false, 0],
  ['saveThumbnails', true, false, 'false'],
  ['thumbnailDisplay', true, false, []],
  ['thumbnailBlurhash', true, false, {}],
  ['thumbnailPreviewMode', 'play', 'anything at all', false],
  ['disableMotion', false, true, 'true'],
  [
    'prettyTitles',
    { removeExtension: true, removeDate: false, removeHyphens: false, removeUnderscores: false },
    { removeExtension: false, removeDate: true, removeHyphens: true, removeUnderscores: true },
    { removeDate: 'yes' },
  ],
  ['actionMode', 'hold', 'press', 'tap'],
  ['actionDisplay', 'list', 'keys', 'grid'],
  ['externalEditor', undefined, '/usr/bin/vlc', false],
  ['skipMode', 'time', 'percentage', 'frames'],
  ['skipAmount', 10, 0, '10'],
  ['activityLogLevel', undefined, 'warn', 'debug'],
  ['activityLogMaxEntries', undefined, -3, '100'],
  ['activityLogMaxSize', undefined, 1e12, 'big'],
  ['activityLogRotate', undefined, true, 'true'],
  ['activityLogFilters', undefined, { move: true, reject: false }, [true]],
];

describe('settings schema', () => {
  it('covers the 24 members in their order', () => {
    expect(settingKeys).toEqual(table.map((row) => row[0]));
  });

  it.each(table)('%s: default, valid, invalid and null', (key, fallback, valid, invalid) => {
    expect(defaultSettings[key]).toEqual(fallback);
    expect(key in defaultSettings && defaultSettings[key] === undefined).toBe(false);
    expect(validateSetting(key, valid)).toEqual({ ok: true, value: valid });
    expect(validateSetting(key, invalid)).toEqual({ ok: false, value: fallback });
    expect(validateSetting(key, null)).toEqual({ ok: true, value: fallback });
    expect(validateSetting(key, undefined)).toEqual({ ok: true, value: fallback });
  });

  it('hands out its own copy of a record default', () => {
    const a = validateSetting('prettyTitles', null).value;
    a.removeDate = true;
    expect(defaultSettings.prettyTitles.removeDate).toBe(false);
  });
});

describe('prettyTitles completion', () => {
  const full = (over: object) => ({
    removeExtension: true,
    removeDate: false,
    removeHyphens: false,
    removeUnderscores: false,
    ...over,
  });
  it.each([
    ['an empty record takes every default', {}, { ok: true, value: full({}) }],
    [
      'a missing member takes its own default',
      { removeDate: true },
      { ok: true, value: full({ removeDate: true }) },
    ],
    [
      'other members are dropped',
      { removeHyphens: true, shout: true },
      { ok: true, value: full({ removeHyphens: true }) },
    ],
    [
      'a member of the wrong type spoils the whole value',
      { removeDate: true, removeHyphens: 1 },
      { ok: false, value: full({}) },
    ],
    ['not a record at all', 'removeDate', { ok: false, value: full({}) }],
    ['an array', [true], { ok: false, value: full({}) }],
  ])('%s', (_, stored, expected) => {
    expect(validateSetting('prettyTitles', stored)).toEqual(expected);
  });
});
