// Play and pause, skipping and rewinding, speed steps, and the fast forward
// that a held Space key, a held mouse button or the Right arrow starts.
import * as mpv from '../platform/player';
import { appSettings } from '../shell/settings/settings.svelte';
import type { PlayerController } from './player-controller.svelte';
import { waitingForVideo, type HoldSource } from './player-state';
import { RAMP_INTERVAL_MS, RAMP_STEP, rampSpeed, roundTenth, steppedSpeed } from './speeds';
import { Timeout } from './timeout';

/** A press held this long becomes a fast forward. */
export const HOLD_TO_FAST_FORWARD_MS = 500;
/** The rewind display stays this long after the last rewind; rewinds closer together add up. */
export const REWIND_DISPLAY_MS = 500;

export class Playback {
  readonly #player: PlayerController;
  readonly #holdTimer = new Timeout();
  readonly #rewindTimer = new Timeout();
  #ramp: ReturnType<typeof setInterval> | null = null;
  #rewindFrame = 0;

  constructor(player: PlayerController) {
    this.#player = player;
  }

  dispose(): void {
    this.#holdTimer.cancel();
    this.#rewindTimer.cancel();
    this.#stopRamp();
    cancelAnimationFrame(this.#rewindFrame);
  }

  /** Play or pause; at the end, restart from 0. */
  togglePlay(): void {
    const player = this.#player;
    const s = player.s;
    if (waitingForVideo(s) || s.playerMode !== 'normal' || s.contextMenuOpen) return;
    if (s.eofReached) {
      this.#restart();
      return;
    }
    if (s.currentTime === 0) return;
    const resuming = s.paused;
    player.setPaused(!s.paused);
    if (resuming) void this.#restartIfAtEnd();
  }

  /** From 0, playing. */
  #restart(): void {
    const player = this.#player;
    const s = player.s;
    s.currentTime = 0;
    s.lastSentTime = 0;
    s.eofReached = false;
    void player.seekTo(0);
    player.setPaused(false);
  }

  /**
   * libmpv sends no eof-reached change when a paused clip reaches its end (a
   * skip or a scrub to the end), and a play there pauses again at once. So a
   * resume asks whether the clip is at its end, and then restarts it from 0
   * as at any end.
   */
  async #restartIfAtEnd(): Promise<void> {
    const player = this.#player;
    const s = player.s;
    const generation = player.generation;
    const atEnd = await mpv.getProperty('eof-reached', 'flag').catch(() => null);
    if (atEnd !== true || generation !== player.generation || s.paused || s.eofReached) return;
    this.#restart();
  }

  /** Moves by `delta` seconds, within 0 and the duration (no top while none is known). */
  skipBy(delta: number): void {
    const player = this.#player;
    const s = player.s;
    if (waitingForVideo(s) || !s.sessionReady) return;
    let t = Math.max(0, s.currentTime + delta);
    if (s.duration > 0) t = Math.min(t, s.duration);
    s.currentTime = t;
    s.lastSentTime = t;
    void player.seekTo(t);
  }

  /** Skips back by `skipAmount`; the display sums what rewinds less than 500 ms apart really went back. */
  rewind(): void {
    const s = this.#player.s;
    if (waitingForVideo(s) || !s.sessionReady) return;
    const before = s.currentTime;
    this.skipBy(-appSettings.skipAmount);
    s.rewoundTotal += Math.max(0, before - s.currentTime);
    s.rewindShown = false;
    cancelAnimationFrame(this.#rewindFrame);
    this.#rewindFrame = requestAnimationFrame(() => (s.rewindShown = true));
    this.#rewindTimer.start(REWIND_DISPLAY_MS, () => {
      s.rewindShown = false;
      s.rewoundTotal = 0;
    });
  }

  /** One entry along the offered speeds. */
  stepSpeed(step: 1 | -1): void {
    const s = this.#player.s;
    s.playbackRate = steppedSpeed(s.playbackRate, step);
  }

  beginHoldSource(source: HoldSource): void {
    const s = this.#player.s;
    if (s.holdSource !== null || !s.sessionReady || s.playerMode !== 'normal') return;
    s.holdSource = source;
    s.longHold = false;
    this.#holdTimer.start(HOLD_TO_FAST_FORWARD_MS, () => {
      if (s.playerMode !== 'normal') return;
      s.longHold = true;
      s.pausedBeforeHold = s.paused;
      this.startFastForward();
    });
  }

  /** Ends the hold of `source`; answers whether it had become a fast forward. */
  endHoldSource(source: HoldSource): boolean {
    const s = this.#player.s;
    if (s.holdSource !== source) return false;
    this.#holdTimer.cancel();
    s.holdSource = null;
    if (!s.longHold) return false;
    s.longHold = false;
    this.stopFastForward();
    if (s.pausedBeforeHold) this.#player.setPaused(true);
    return true;
  }

  startFastForward(): void {
    const player = this.#player;
    const s = player.s;
    if (!s.sessionReady || s.fastForwarding || s.eofReached) return;
    s.volumeBeforeFastForward = s.volume;
    if (appSettings.adaptiveVolume) s.volume = appSettings.volumeOnFastForward / 100;
    s.fastForwarding = true;
    s.speedBeforeFastForward = s.playbackRate;
    if (s.paused) player.setPaused(false);

    const target = roundTenth(appSettings.fastForwardSpeed);
    const start = s.playbackRate;
    let steps = 0;
    this.#stopRamp();
    this.#ramp = setInterval(() => {
      if (!s.sessionReady) {
        this.#stopRamp();
        return;
      }
      steps += 1;
      const { speed, done } = rampSpeed(start, target, steps * RAMP_STEP);
      s.playbackRate = speed;
      if (done) this.#stopRamp();
    }, RAMP_INTERVAL_MS);
  }

  stopFastForward(): void {
    const s = this.#player.s;
    if (!s.fastForwarding) return;
    s.fastForwarding = false;
    this.#stopRamp();
    if (s.speedBeforeFastForward !== null) {
      s.playbackRate = s.speedBeforeFastForward;
      s.speedBeforeFastForward = null;
    }
    if (appSettings.adaptiveVolume) s.volume = s.volumeBeforeFastForward;
  }

  #stopRamp(): void {
    if (this.#ramp !== null) clearInterval(this.#ramp);
    this.#ramp = null;
  }
}
