// Starts a player controller outside any component, on a reactive clip, for
// the player's tests.
import { flushSync } from 'svelte';
import { vi } from 'vitest';
import { createVideoEntry, type VideoEntry } from '../workspace/video-entry';
import { PlayerController } from './player-controller.svelte';

export function clipEntry(path: string): VideoEntry {
  return createVideoEntry(path.slice(path.lastIndexOf('/') + 1), path);
}

export interface TestPlayer {
  player: PlayerController;
  /** The clip the player is given; setting it hands the player another clip. */
  clip: { video: VideoEntry | null; box: HTMLElement | null; closed: number };
  disconnect: () => void;
}

export function startTestPlayer(path: string | null = '/clips/a.mp4'): TestPlayer {
  const clip = $state({
    video: path === null ? null : clipEntry(path),
    box: null as HTMLElement | null,
    closed: 0,
  });
  const player = new PlayerController({
    video: () => clip.video,
    videoBox: () => clip.box,
    onClose: () => (clip.closed += 1),
  });
  const disconnect = player.connect();
  flushSync();
  return { player, clip, disconnect };
}

/** Lets pending bridge answers and the effects they cause run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 4; i++) {
    await vi.advanceTimersByTimeAsync(0);
    flushSync();
  }
}

/** Moves the fake clock on, running effects after each timer. */
export async function advance(ms: number): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms);
  flushSync();
}

export const fakeTimers = () =>
  vi.useFakeTimers({
    toFake: [
      'setTimeout',
      'clearTimeout',
      'setInterval',
      'clearInterval',
      'requestAnimationFrame',
      'cancelAnimationFrame',
      'performance',
    ],
  });
