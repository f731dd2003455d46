import { describe, expect, it } from 'vitest';
import { playbackSpeeds, rampSpeed, roundTenth, steppedSpeed } from './speeds';

describe('steppedSpeed', () => {
  it.each([
    [1, 1, 1.25],
    [1, -1, 0.75],
    [4, 1, 4],
    [0.25, -1, 0.25],
    // A fast forward's speed between or beyond the entries steps to the nearest one that way.
    [1.3, 1, 1.5],
    [1.3, -1, 1.25],
    [8, -1, 4],
    [8, 1, 8],
  ] as const)('from %s by %s gives %s', (rate, step, expected) => {
    expect(steppedSpeed(rate, step)).toBe(expected);
  });

  it('walks the whole list in order', () => {
    const seen = [0.25];
    while (seen.length < 12) seen.push(steppedSpeed(seen.at(-1) ?? 0, 1));
    expect(seen.slice(0, playbackSpeeds.length)).toEqual([...playbackSpeeds]);
  });
});

describe('fast-forward ramp', () => {
  it('goes from 1x to 2x as the ramp position squared, in tenths', () => {
    const speeds = Array.from({ length: 20 }, (_, i) => rampSpeed(1, 2, ((i + 1) * 5) / 100).speed);
    // 50 ms per step: 200 ms → 1.0, 250 ms → 1.1, 500 ms → 1.3, 700 ms → 1.5, 1000 ms → 2.
    expect(speeds[3]).toBe(1);
    expect(speeds[4]).toBe(1.1);
    expect(speeds[9]).toBe(1.3);
    expect(speeds[13]).toBe(1.5);
    expect(speeds[19]).toBe(2);
    expect(rampSpeed(1, 2, 1).done).toBe(true);
    expect(rampSpeed(1, 2, 0.95).done).toBe(false);
  });

  it('sets a target at or below the start at the first step', () => {
    expect(rampSpeed(2, 1.5, 0.05)).toEqual({ speed: 1.5, done: true });
    expect(rampSpeed(2, 2, 0.05)).toEqual({ speed: 2, done: true });
  });

  it.each([
    [2.46, 2.5],
    [2.45, 2.5],
    [2.44, 2.4],
    [1.25, 1.3],
    [16, 16],
  ])('rounds %s to the nearest tenth, halves up: %s', (value, expected) => {
    expect(roundTenth(value)).toBe(expected);
  });
});
