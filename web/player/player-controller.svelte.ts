// The player session on the libmpv plug-in: starting and stopping it, the
// property changes it reports, loading a clip, the time shown while playing
// and the margins of the video box. The playback controls, the scrub and the
// audio tracks are built on it (their own files).
import { untrack } from 'svelte';
import { toast } from '../lib/toasts';
import type { UnlistenFn } from '../platform/bridge';
import * as mpv from '../platform/player';
import { setWebviewFocus } from '../platform/window';
import type { VideoEntry } from '../workspace/video-entry';
import { AudioTracks } from './audio-tracks';
import { ClipActions } from './clip-actions';
import { errorText } from '../lib/error-text';
import { playerMpvConfig } from './mpv-config';
import { Playback } from './playback';
import {
  createPlayerState,
  playable,
  waitingForVideo,
  type PlayerMode,
  type PlayerState,
} from './player-state';
import { estimateTime, shownTimeFor } from './player-time';
import { Scrub } from './scrub.svelte';
import { claimPlayerSession, releasePlayerSession } from './session-owner';
import { Timeout } from './timeout';
import { marginRatios, type BoxRect } from './video-margins';

/** What the player's component gives its controller. */
export interface PlayerHost {
  /** The clip to play (read in a reactive context, so a change of path loads it). */
  video(): VideoEntry | null;
  /** The video box element, once it exists. */
  videoBox(): HTMLElement | null;
  onClose(): void;
}

/** A clip without a duration after this long gets the error cover. */
export const LOAD_TIMEOUT_MS = 15000;
/** A clip whose position stays at 0 this long after its duration arrived counts as started. */
export const START_TIMEOUT_MS = 15000;
/** Time events while paused or at the end update the display at most this often. */
export const PAUSED_TIME_INTERVAL_MS = 100;
export const PAUSED_HINT_MS = 1000;

/**
 * Properties that belong to the loaded clip. Pause and loop-file are the
 * player's own and hold across clips, so their changes always count.
 */
const CLIP_PROPERTIES: ReadonlySet<string> = new Set([
  'time-pos',
  'duration',
  'eof-reached',
  'seeking',
  'aid',
]);

const ignore = () => undefined;

export class PlayerController {
  readonly s: PlayerState = $state(createPlayerState());
  /** The video box's rectangle in the page, for the backdrop around it; null until measured. */
  boxRect: BoxRect | null = $state(null);

  readonly playback: Playback;
  readonly scrub: Scrub;
  readonly audio: AudioTracks;
  readonly clip: ClipActions;

  /** Arrow-key holds are released through this (the mode machine sets it). */
  releaseDirections: () => void = ignore;
  /** Mode changes go through the mode machine once it is attached (it cancels holds and sets the cursor). */
  setMode: (mode: PlayerMode) => void = (mode) => (this.s.playerMode = mode);

  readonly host: PlayerHost;

  readonly #path = $derived.by(() => this.host.video()?.path ?? null);
  /** When this holds the "Paused" display comes up. */
  readonly #pausedHintWanted = $derived.by(() => {
    const s = this.s;
    return (
      playable(s) &&
      s.paused &&
      s.playerMode === 'normal' &&
      !s.scrubbing &&
      !s.pausedByScrub &&
      !s.eofReached
    );
  });

  // Session.
  #token = 0;
  #cancelled = false;
  #startCompleted = false;
  #unlisten: UnlistenFn | null = null;
  // Clip: each load has a new generation; answers for an older one are dropped.
  #generation = 0;
  #clipPath: string | null = null;
  readonly #loadTimer = new Timeout();

  constructor(host: PlayerHost) {
    this.host = host;
    this.playback = new Playback(this);
    this.scrub = new Scrub(this);
    this.audio = new AudioTracks(this);
    this.clip = new ClipActions(this);
  }

  /** The clip load generation; changes whenever a clip (or none) is loaded. */
  get generation(): number {
    return this.#generation;
  }

  /** The path of the clip last handed to libmpv. */
  get clipPath(): string | null {
    return this.#clipPath;
  }

  /** Starts the session and the rules that follow the state; answers the function that ends both. */
  connect(): () => void {
    const endRules = $effect.root(() => this.#rules());
    void this.#startSession();
    return () => {
      this.#stopSession();
      this.releaseAllInputs();
      this.#loadTimer.cancel();
      this.playback.dispose();
      this.scrub.dispose();
      endRules();
    };
  }

  // ---- operations used by the controls and the mode machine ----

  setPaused(paused: boolean): void {
    this.s.pausedByScrub = false;
    this.s.paused = paused;
    void this.setMpvProperty('pause', paused);
  }

  async seekTo(seconds: number): Promise<void> {
    try {
      await mpv.command('seek', [String(seconds), 'absolute']);
    } catch (error) {
      console.error('mpv seek failed', error);
    }
  }

  async setMpvProperty(name: string, value: boolean | number | string): Promise<void> {
    try {
      await mpv.setProperty(name, value);
    } catch (error) {
      console.error(`mpv set ${name} failed`, error);
    }
  }

  async setMpvOption(name: string, value: string | number): Promise<void> {
    try {
      await mpv.command('set', [name, String(value)]);
    } catch (error) {
      console.error(`mpv set ${name} failed`, error);
    }
  }

  /** Reports a failed action on the console and as an error notification "<label>: <error>". */
  reportFailure(label: string): (error: unknown) => void {
    return (error) => {
      console.error(`${label}:`, error);
      toast.error(`${label}: ${errorText(error)}`);
    };
  }

  /** Ends every held key, button and fast forward. */
  releaseAllInputs(): void {
    this.releaseDirections();
    this.playback.endHoldSource('space');
    this.playback.endHoldSource('pointer');
    this.playback.stopFastForward();
  }

  /** Outside normal mode: back to normal, paused. */
  backToNormal(): void {
    if (this.s.playerMode === 'normal') return;
    this.setMode('normal');
    this.setPaused(true);
  }

  // ---- session ----

  async #startSession(): Promise<void> {
    const token = claimPlayerSession();
    this.#token = token;
    try {
      await mpv.start(playerMpvConfig);
    } catch (error) {
      if (this.#cancelled) {
        releasePlayerSession(token);
        return;
      }
      this.#startFailed(error);
      return;
    }
    if (this.#cancelled) {
      if (releasePlayerSession(token)) await mpv.stop().catch(ignore);
      return;
    }
    this.#startCompleted = true;

    let unlisten: UnlistenFn;
    try {
      unlisten = await mpv.listenMpvEvents((event) => this.#onEvent(event));
    } catch (error) {
      if (!this.#cancelled) this.#startFailed(error);
      return;
    }
    if (this.#cancelled) {
      unlisten();
      return;
    }
    this.#unlisten = unlisten;

    try {
      const paused = await mpv.getProperty('pause', 'flag');
      if (typeof paused === 'boolean') this.s.paused = paused;
    } catch {
      // The page's value stands.
    }
    if (this.#cancelled) return;
    this.s.sessionReady = true;
    void setWebviewFocus().catch(ignore);
  }

  #startFailed(error: unknown): void {
    this.s.awaitingDuration = false;
    this.s.loadFailed = true;
    this.reportFailure('Failed to start mpv')(error);
  }

  #stopSession(): void {
    this.#cancelled = true;
    this.s.sessionReady = false;
    this.#unlisten?.();
    this.#unlisten = null;
    // Stopped once: by whichever of this and the start's own check comes first,
    // and only while this start still holds the page's session.
    if (this.#startCompleted && releasePlayerSession(this.#token)) void mpv.stop().catch(ignore);
  }

  // ---- property changes ----

  #onEvent(event: mpv.MpvEvent): void {
    if (event.event !== 'property-change' || this.#cancelled) return;
    // A change of the clip before that arrives after the next clip's reset
    // (a late duration or position) must not reach the new clip's state.
    if (CLIP_PROPERTIES.has(event.name) && typeof event.path === 'string' && event.path !== this.#clipPath)
      return;
    const { data } = event;
    const s = this.s;
    switch (event.name) {
      case 'eof-reached':
        s.eofReached = data === true;
        break;
      case 'pause':
        s.paused = data === true;
        if (data === true && !waitingForVideo(s)) void this.#readPausedPosition();
        break;
      case 'seeking':
        this.scrub.onSeeking(data === true);
        break;
      case 'time-pos':
        this.#onTimePos(typeof data === 'number' ? data : null);
        break;
      case 'duration':
        this.#onDuration(typeof data === 'number' ? data : null);
        break;
      case 'aid':
        if (s.manualAudioSelection) break;
        s.selectedAudioTracks = data !== null && Number.isInteger(Number(data)) ? [Number(data)] : [];
        break;
      case 'loop-file':
        s.loopEnabled = data === 'inf';
        break;
    }
  }

  async #readPausedPosition(): Promise<void> {
    const generation = this.#generation;
    let position: number | null;
    try {
      position = await mpv.getProperty('time-pos', 'double');
    } catch {
      return;
    }
    if (typeof position !== 'number' || this.s.scrubbing || generation !== this.#generation) return;
    this.s.currentTime = position;
    this.s.lastSentTime = position;
  }

  #onTimePos(x: number | null): void {
    const s = this.s;
    if (x !== null && x > 0 && !s.awaitingDuration) s.playbackStarted = true;
    const now = performance.now();
    if (x !== null) s.timeAnchor = { value: x, at: now };
    if (s.scrubbing || s.keyframeSeekInFlight || s.exactSeekGuard) return;
    // While playing, the per-frame estimate moves the shown time.
    if (!s.paused && !s.eofReached) return;
    if (now - s.lastTimeUpdateAt < PAUSED_TIME_INTERVAL_MS) return;
    s.lastTimeUpdateAt = now;
    s.currentTime = x ?? 0;
    s.lastSentTime = s.currentTime;
  }

  #onDuration(value: number | null): void {
    const s = this.s;
    const wasAwaiting = s.awaitingDuration;
    s.duration = value ?? 0;
    if (value === null) return;
    s.awaitingDuration = false;
    s.loadFailed = false;
    if (wasAwaiting) void this.audio.read();
  }

  // ---- loading a clip ----

  #loadClip(path: string | null): void {
    const s = this.s;
    this.#generation += 1;
    const generation = this.#generation;
    this.#clipPath = path;
    this.#loadTimer.cancel();

    this.releaseAllInputs();
    s.loadFailed = false;
    s.awaitingDuration = path !== null;
    s.currentTime = 0;
    s.lastSentTime = 0;
    s.duration = 0;
    s.paused = false;
    s.playbackStarted = false;
    s.audioTracks = [];
    s.selectedAudioTracks = [];
    s.eofReached = false;
    const audioReset = this.audio.resetSelection();
    if (path === null) return;

    const current = () => generation === this.#generation && !this.#cancelled;
    const load = () =>
      mpv.command('loadfile', [path]).then(
        () => {
          if (current()) this.setPaused(false);
        },
        (error: unknown) => {
          if (!current()) return;
          console.error('[mpv] loadfile failed', path, error);
          toast.error(`mpv: ${errorText(error)}`);
          s.awaitingDuration = false;
          s.loadFailed = true;
        },
      );
    if (audioReset === null) void load();
    else
      void audioReset.then(() => {
        if (current()) void load();
      });
    this.#loadTimer.start(LOAD_TIMEOUT_MS, () => {
      if (!s.awaitingDuration) return;
      console.error('[mpv] no duration reported after 15s', path);
      s.awaitingDuration = false;
      s.loadFailed = true;
    });
  }

  // ---- margins ----

  /** Tells the plug-in where the video box lies in the window. */
  syncVideoMargins(): void {
    const box = this.host.videoBox();
    if (!box) return;
    const r = box.getBoundingClientRect();
    this.boxRect = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    if (!this.s.sessionReady) return;
    const ratio = marginRatios(this.boxRect, window.innerWidth, window.innerHeight);
    if (!ratio) return;
    mpv.setVideoMarginRatio(ratio).catch((error: unknown) => console.error('mpv margin sync failed', error));
  }

  // ---- rules that follow the state ----

  #rules(): void {
    const s = this.s;

    // A clip loads when the session is ready and whenever its path changes.
    $effect(() => {
      const path = this.#path;
      if (!s.sessionReady) return;
      untrack(() => this.#loadClip(path));
    });

    // Volume, mute and speed reach libmpv on every change, and once when the session is ready.
    $effect(() => {
      const volume = Math.round(s.volume * 100 * 1000) / 1000;
      if (s.sessionReady) untrack(() => void this.setMpvProperty('volume', volume));
    });
    $effect(() => {
      const muted = s.muted;
      if (s.sessionReady) untrack(() => void this.setMpvProperty('mute', muted));
    });
    $effect(() => {
      const speed = s.playbackRate;
      if (s.sessionReady) untrack(() => void this.setMpvProperty('speed', speed));
    });

    // The scrub's start and end come before the seek rule, so a release sends only its exact seek.
    this.scrub.rules();

    // The started rule: a clip whose position never passes 0 still loses its loading cover.
    $effect(() => {
      if (!s.sessionReady || s.awaitingDuration || s.loadFailed || s.playbackStarted) return;
      const timer = setTimeout(() => (s.playbackStarted = true), START_TIMEOUT_MS);
      return () => clearTimeout(timer);
    });

    // While the clip plays, the shown time is estimated on every animation frame.
    $effect(() => {
      const running = s.sessionReady && !s.paused && !s.scrubbing && !s.eofReached && !waitingForVideo(s);
      if (!running) return;
      untrack(() => {
        s.timeAnchor = { value: s.currentTime, at: performance.now() };
      });
      let frame = requestAnimationFrame(function tick() {
        if (!s.keyframeSeekInFlight && !s.exactSeekGuard) {
          const estimate = estimateTime(s.timeAnchor, performance.now(), s.playbackRate, s.duration);
          const shown = shownTimeFor(s.currentTime, estimate);
          if (shown !== null) {
            s.currentTime = shown;
            s.lastSentTime = shown;
          }
        }
        frame = requestAnimationFrame(tick);
      });
      return () => cancelAnimationFrame(frame);
    });

    // A clip that plays to its end reports its last position right before
    // eof-reached, while it still counts as playing, and the per-frame
    // estimate stops at eof-reached: that last position becomes the shown
    // time, so the display ends at the clip's end and not a frame or more short.
    $effect(() => {
      if (!s.eofReached) return;
      untrack(() => {
        if (s.scrubbing || s.keyframeSeekInFlight || s.exactSeekGuard || waitingForVideo(s)) return;
        const end = s.duration > 0 ? Math.min(s.timeAnchor.value, s.duration) : s.timeAnchor.value;
        s.currentTime = end;
        s.lastSentTime = end;
      });
    });

    // The "Paused" display: up for a second each time its condition starts to hold.
    $effect(() => {
      if (!this.#pausedHintWanted) {
        s.pausedHintShown = false;
        return;
      }
      s.pausedHintShown = true;
      const timer = setTimeout(() => (s.pausedHintShown = false), PAUSED_HINT_MS);
      return () => clearTimeout(timer);
    });

    // The margins follow the box: when the session is ready and on every change of its size.
    $effect(() => {
      const box = this.host.videoBox();
      if (!box) return;
      if (s.sessionReady) untrack(() => this.syncVideoMargins());
      const observer = new ResizeObserver(() => this.syncVideoMargins());
      observer.observe(box);
      return () => observer.disconnect();
    });
  }
}
