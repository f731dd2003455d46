import { describe, expect, it } from 'vitest';
import { editorValue, parseSkipAmount, parseSpeed, pick } from './settings-choices';

describe('settings page values', () => {
  it.each([
    ['0', null],
    ['', null],
    ['  ', null],
    ['2.5', 2.5],
    ['1', 1],
    ['0.99', null],
    ['-4', null],
    ['abc', null],
    ['1e3', 1000],
  ])('skip amount %j commits %j', (text, amount) => {
    expect(parseSkipAmount(text)).toBe(amount);
  });

  it.each([
    ['1.5', 1.5],
    ['16', 16],
    [undefined, null],
    ['', null],
    ['fast', null],
  ])('speed %j gives %j', (value, speed) => {
    expect(parseSpeed(value)).toBe(speed);
  });

  it.each([
    ['default', undefined],
    ['vlc', 'vlc'],
    ['custom', 'custom'],
    [undefined, null],
    ['', null],
  ])('editor %j writes %j', (value, setting) => {
    expect(editorValue(value)).toBe(setting);
  });

  it('accepts only the listed choices', () => {
    const items = [{ value: 'time' }, { value: 'percentage' }] as const;
    expect(pick(items, 'percentage')).toBe('percentage');
    expect(pick(items, 'frames')).toBeNull();
    expect(pick(items, undefined)).toBeNull();
  });
});
