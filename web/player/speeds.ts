// Playback speeds: the offered list, stepping along it, and the fast-forward
// ramp.

export const playbackSpeeds = [0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2, 3, 4] as const;

export const speedLabel = (speed: number) => `${speed}x`;

/** One entry along the list from `rate`, clamped at both ends. */
export function steppedSpeed(rate: number, step: 1 | -1): number {
  const index = playbackSpeeds.findIndex((speed) => speed === rate);
  if (index >= 0)
    return playbackSpeeds[Math.min(playbackSpeeds.length - 1, Math.max(0, index + step))] ?? rate;
  // A speed between or beyond the entries (reached by a fast forward) steps to
  // the nearest entry in that direction, or stays when there is none.
  const ahead = step > 0 ? playbackSpeeds.filter((s) => s > rate) : playbackSpeeds.filter((s) => s < rate);
  return (step > 0 ? ahead[0] : ahead.at(-1)) ?? rate;
}

/** Rounds to the nearest tenth, halves upward. */
export const roundTenth = (value: number) => Math.floor(value * 10 + 0.5 + 1e-9) / 10;

/** The ramp's position grows by this every step. */
export const RAMP_STEP = 0.05;
export const RAMP_INTERVAL_MS = 50;

/** The speed at ramp position `w` from `start` toward `target`, and whether the ramp is done. */
export function rampSpeed(start: number, target: number, w: number): { speed: number; done: boolean } {
  let speed = roundTenth(start + (target - start) * w * w);
  if (w >= 1 - 1e-9 || speed >= target) speed = target;
  return { speed, done: speed >= target };
}
