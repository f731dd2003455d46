// The player's state: clip, time, playback, input, audio, mode and busy
// fields. One record per mounted player; the controls, the mode machine and
// the sorting flows all read and change it.

/** One audio track of the loaded clip. */
export interface PlayerAudioTrack {
  /** libmpv's track id. */
  id: number;
  /** The shown name. */
  title: string;
  /** The stream index ffprobe reports for the track; absent when libmpv gives none. */
  ffIndex?: number;
}

export type PlayerMode = 'normal' | 'up' | 'down' | 'folders' | 'newFolder';

export type Direction = 'up' | 'down' | 'left' | 'right';

/** What holds a press that may become a fast forward. */
export type HoldSource = 'space' | 'pointer';

export interface TimeAnchor {
  /** The last reported position, seconds. */
  value: number;
  /** When it arrived, on the page's high-resolution clock (ms). */
  at: number;
}

export interface PlayerState {
  // Session and clip.
  sessionReady: boolean;
  awaitingDuration: boolean;
  loadFailed: boolean;
  playbackStarted: boolean;
  currentTime: number;
  duration: number;
  paused: boolean;
  eofReached: boolean;
  loopEnabled: boolean;
  lastSentTime: number;
  timeAnchor: TimeAnchor;
  lastTimeUpdateAt: number;

  // Playback controls.
  /** 0..1; libmpv gets volume × 100. */
  volume: number;
  muted: boolean;
  playbackRate: number;
  scrubbing: boolean;
  speedMenuOpen: boolean;
  pausedByScrub: boolean;
  pausedHintShown: boolean;
  rewindShown: boolean;
  rewoundTotal: number;
  fastForwarding: boolean;
  speedBeforeFastForward: number | null;
  volumeBeforeFastForward: number;
  holdSource: HoldSource | null;
  longHold: boolean;
  pausedBeforeHold: boolean;
  menuWasOpen: boolean;
  holdJustEnded: boolean;
  contextMenuOpen: boolean;
  keyframeSeekInFlight: boolean;
  queuedScrubTarget: number | null;
  exactSeekGuard: boolean;
  guardSeekSeen: boolean;
  resumeAfterScrub: boolean;

  // Audio tracks.
  audioTracks: PlayerAudioTrack[];
  selectedAudioTracks: number[];
  audioMixing: boolean;
  manualAudioSelection: boolean;

  // Arrow-key modes.
  playerMode: PlayerMode;
  holdProgress: Record<Direction, number>;
  pendingReleases: Direction[];
  /** In folders mode: -1 is the new-folder position, 0..n-1 a destination. */
  folderCursor: number;
  createFolderName: string;
  actionSelection: number;

  // Sorting flows.
  playerBusy: boolean;
}

export function createPlayerState(): PlayerState {
  return {
    sessionReady: false,
    awaitingDuration: false,
    loadFailed: false,
    playbackStarted: false,
    currentTime: 0,
    duration: 0,
    paused: true,
    eofReached: false,
    loopEnabled: false,
    lastSentTime: 0,
    timeAnchor: { value: 0, at: 0 },
    lastTimeUpdateAt: 0,

    volume: 1,
    muted: false,
    playbackRate: 1,
    scrubbing: false,
    speedMenuOpen: false,
    pausedByScrub: false,
    pausedHintShown: false,
    rewindShown: false,
    rewoundTotal: 0,
    fastForwarding: false,
    speedBeforeFastForward: null,
    volumeBeforeFastForward: 0,
    holdSource: null,
    longHold: false,
    pausedBeforeHold: false,
    menuWasOpen: false,
    holdJustEnded: false,
    contextMenuOpen: false,
    keyframeSeekInFlight: false,
    queuedScrubTarget: null,
    exactSeekGuard: false,
    guardSeekSeen: false,
    resumeAfterScrub: false,

    audioTracks: [],
    selectedAudioTracks: [],
    audioMixing: false,
    manualAudioSelection: false,

    playerMode: 'normal',
    holdProgress: { up: 0, down: 0, left: 0, right: 0 },
    pendingReleases: [],
    folderCursor: 0,
    createFolderName: '',
    actionSelection: 0,

    playerBusy: false,
  };
}

/** The loading cover shows, and most playback actions wait, while this holds. */
export const waitingForVideo = (s: PlayerState): boolean =>
  !s.sessionReady || s.awaitingDuration || !s.playbackStarted;

/** A clip is loaded and can be played. */
export const playable = (s: PlayerState): boolean => s.sessionReady && !s.awaitingDuration && !s.loadFailed;
