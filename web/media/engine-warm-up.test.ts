import { afterEach, describe, expect, it, vi } from 'vitest';
import { warmUpMediaEngine, type WarmUpDeps } from './engine-warm-up';

// jsdom has no object URLs: count what is made and what is given back.
let made: string[] = [];
let revoked: string[] = [];
URL.createObjectURL = (blob: Blob | MediaSource) => {
  const address = `blob:test/${made.length}-${(blob as Blob).type}`;
  made.push(address);
  return address;
};
URL.revokeObjectURL = (address: string) => void revoked.push(address);

afterEach(() => {
  made = [];
  revoked = [];
  vi.restoreAllMocks();
});

const clip = () => Promise.resolve(new Blob([new Uint8Array(8)], { type: 'video/mp4' }));
const still = () => Promise.resolve({ blob: new Blob() });
const fails = (message: string) => () => Promise.reject(new Error(message));

describe('warmUpMediaEngine', () => {
  it.each<[string, WarmUpDeps, boolean, number]>([
    ['a still from the clip', { loadClip: clip, grab: still }, true, 1],
    ['the engine refuses the clip', { loadClip: clip, grab: fails('Failed to load video') }, false, 1],
    ['the clip cannot be read', { loadClip: fails('HTTP 404'), grab: still }, false, 0],
  ])('%s', async (_, deps, expected, addresses) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const grab = vi.fn(deps.grab);
    expect(await warmUpMediaEngine({ ...deps, grab })).toBe(expected);
    // The grab reads the clip's bytes from its own address, given back on every way out.
    expect(made).toHaveLength(addresses);
    expect(revoked).toEqual(made);
    expect(grab.mock.calls.map(([source]) => source)).toEqual(made);
    expect(warn).toHaveBeenCalledTimes(expected ? 0 : 1);
  });
});
