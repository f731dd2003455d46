// Seeking from the seek slider: keyframe seeks, one at a time, while it is
// held; one exact seek under a guard when it is let go; and the seek that a
// change of the shown time makes outside a scrub.
import { untrack } from 'svelte';
import * as mpv from '../platform/player';
import type { PlayerController } from './player-controller.svelte';
import { Timeout } from './timeout';

/** A change of the shown time smaller than this from the last sent one sends nothing. */
export const SEEK_THRESHOLD = 0.05;
export const KEYFRAME_SEEK_GUARD_MS = 250;
export const EXACT_SEEK_GUARD_MS = 1500;

export class Scrub {
  readonly #player: PlayerController;
  readonly #keyframeTimer = new Timeout();
  readonly #guardTimer = new Timeout();
  #wasScrubbing = false;

  constructor(player: PlayerController) {
    this.#player = player;
  }

  /** The effects of a scrub's start and end, then the seek rule (in that order). */
  rules(): void {
    const s = this.#player.s;
    $effect(() => {
      const scrubbing = s.scrubbing;
      untrack(() => {
        if (scrubbing === this.#wasScrubbing) return;
        this.#wasScrubbing = scrubbing;
        if (!s.sessionReady) return;
        if (scrubbing) this.#began();
        else this.#ended();
      });
    });
    $effect(() => {
      const time = s.currentTime;
      untrack(() => this.#timeChanged(time));
    });
  }

  dispose(): void {
    this.#keyframeTimer.cancel();
    this.#guardTimer.cancel();
  }

  /** The player's seeking property changed. */
  onSeeking(seeking: boolean): void {
    const s = this.#player.s;
    if (seeking) {
      if (s.exactSeekGuard) s.guardSeekSeen = true;
      return;
    }
    if (s.keyframeSeekInFlight) this.endKeyframeSeek();
    if (s.exactSeekGuard && s.guardSeekSeen) this.endExactSeekGuard();
  }

  keyframeSeek(t: number): void {
    const s = this.#player.s;
    s.lastSentTime = t;
    if (s.keyframeSeekInFlight) {
      s.queuedScrubTarget = t;
      return;
    }
    s.keyframeSeekInFlight = true;
    this.#keyframeTimer.start(KEYFRAME_SEEK_GUARD_MS, () => this.endKeyframeSeek());
    mpv.command('seek', [String(t), 'absolute+keyframes']).catch((error: unknown) => {
      console.error('mpv seek failed', error);
      this.endKeyframeSeek();
    });
  }

  endKeyframeSeek(): void {
    const s = this.#player.s;
    this.#keyframeTimer.cancel();
    s.keyframeSeekInFlight = false;
    if (s.queuedScrubTarget !== null && s.scrubbing) {
      const target = s.queuedScrubTarget;
      s.queuedScrubTarget = null;
      this.keyframeSeek(target);
    }
  }

  endExactSeekGuard(): void {
    const s = this.#player.s;
    this.#guardTimer.cancel();
    s.exactSeekGuard = false;
    s.guardSeekSeen = false;
  }

  #timeChanged(time: number): void {
    const s = this.#player.s;
    if (!s.sessionReady || Math.abs(time - s.lastSentTime) <= SEEK_THRESHOLD) return;
    if (s.scrubbing) {
      this.keyframeSeek(time);
    } else if (!s.exactSeekGuard) {
      s.lastSentTime = time;
      void this.#player.seekTo(time);
    }
  }

  #began(): void {
    const s = this.#player.s;
    const playing = !s.paused;
    if (playing) this.#player.setPaused(true);
    s.resumeAfterScrub = playing;
    s.pausedByScrub = true;
  }

  #ended(): void {
    const s = this.#player.s;
    s.queuedScrubTarget = null;
    this.#keyframeTimer.cancel();
    s.keyframeSeekInFlight = false;
    s.exactSeekGuard = true;
    s.guardSeekSeen = false;
    this.#guardTimer.start(EXACT_SEEK_GUARD_MS, () => this.endExactSeekGuard());
    s.lastSentTime = s.currentTime;
    mpv
      .command('seek', [String(s.currentTime), 'absolute+exact'])
      .catch((error: unknown) => {
        console.error('mpv seek failed', error);
        this.endExactSeekGuard();
      })
      .finally(() => {
        if (!s.resumeAfterScrub) return;
        s.resumeAfterScrub = false;
        this.#player.setPaused(false);
      });
  }
}
