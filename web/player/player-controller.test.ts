import '../shell/testing/dom-shims';
import { flushSync } from 'svelte';
import { toast } from 'svelte-sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { appSettings } from '../shell/settings/settings.svelte';
import { installFakePlayer, type FakePlayer } from './fake-player.test-support';
import {
  advance,
  clipEntry,
  fakeTimers,
  settle,
  startTestPlayer,
  type TestPlayer,
} from './player-host.test-support.svelte';
import { waitingForVideo } from './player-state';

let fake: FakePlayer;
let running: TestPlayer[] = [];
const errors: unknown[][] = [];

beforeEach(() => {
  fakeTimers();
  fake = installFakePlayer();
  errors.length = 0;
  vi.spyOn(console, 'error').mockImplementation((...parts: unknown[]) => void errors.push(parts));
  vi.spyOn(toast, 'error').mockImplementation(() => 0);
  vi.spyOn(toast, 'success').mockImplementation(() => 0);
  Object.assign(appSettings, {
    skipAmount: 10,
    fastForwardSpeed: 2,
    adaptiveVolume: true,
    volumeOnFastForward: 25,
  });
});

afterEach(() => {
  for (const t of running) t.disconnect();
  running = [];
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function start(path: string | null = '/clips/a.mp4'): TestPlayer {
  const t = startTestPlayer(path);
  running.push(t);
  return t;
}

/** A session whose clip has loaded, knows its duration and plays. */
async function playing(duration = 120): Promise<TestPlayer> {
  const t = start();
  await settle();
  fake.change('duration', duration);
  fake.change('time-pos', 0.04);
  await settle();
  return t;
}

const consoleLines = () => errors.map((parts) => parts.map(String).join(' '));

describe('session', () => {
  it('starts with its options in order, reads pause, focuses the page, then loads and plays the clip', async () => {
    start();
    await settle();
    const [startCall] = fake.bridge.callsTo('plugin:mpv|start');
    expect(startCall?.args.mpvConfig.initialOptions.map(([name]) => name)).toEqual([
      'vo',
      'hwdec',
      'keep-open',
      'force-window',
      'cache',
      'demuxer-max-bytes',
      'demuxer-max-back-bytes',
      'osc',
      'input-default-bindings',
      'input-vo-keyboard',
    ]);
    expect(startCall?.args.mpvConfig.observedProperties).toEqual([
      ['pause', 'flag'],
      ['time-pos', 'double'],
      ['duration', 'double'],
      ['eof-reached', 'flag'],
      ['aid', 'string'],
      ['loop-file', 'string'],
      ['seeking', 'flag'],
    ]);
    const order = fake.bridge.calls.map((c) => c.cmd);
    expect(order.indexOf('plugin:mpv|get_property')).toBeLessThan(order.indexOf('plugin:mpv|command'));
    expect(fake.bridge.callsTo('plugin:webview|set_webview_focus')).toHaveLength(1);
    expect(fake.commandArgs('loadfile')).toEqual([['/clips/a.mp4']]);
    // Volume, mute and speed once, then play.
    expect(fake.sets).toEqual([
      ['volume', 100],
      ['mute', false],
      ['speed', 1],
      ['pause', false],
    ]);
  });

  it('stops once and shows nothing when unmounted before the start completes', async () => {
    const gate = fake.holdStart();
    const t = start();
    await settle();
    t.disconnect();
    running = [];
    gate.release();
    await settle();
    expect(fake.stops).toBe(1);
    expect(fake.commands).toEqual([]);
    expect(toast.error).not.toHaveBeenCalled();
    fake.change('duration', 10);
    expect(t.player.s.duration).toBe(0);
  });

  it("never lets an earlier mount's late start stop a newer session", async () => {
    const gate = fake.holdStart();
    const a = start('/clips/a.mp4');
    await settle();
    a.disconnect();
    const b = start('/clips/b.mp4');
    running = [b];
    await settle();
    expect(b.player.s.sessionReady).toBe(true);
    // A's start answers only now; it must not stop B's session.
    gate.release();
    await settle();
    expect(fake.stops).toBe(0);
    fake.change('duration', 30);
    expect(b.player.s.duration).toBe(30);
    expect(a.player.s.duration).toBe(0);
    b.disconnect();
    running = [];
    await settle();
    expect(fake.stops).toBe(1);
  });

  it('shows the error cover and reports a start that fails', async () => {
    const gate = fake.holdStart();
    const t = start();
    await settle();
    gate.fail('libmpv could not be loaded');
    await settle();
    expect(t.player.s.loadFailed).toBe(true);
    expect(t.player.s.sessionReady).toBe(false);
    expect(toast.error).toHaveBeenCalledWith('Failed to start mpv: libmpv could not be loaded');
    t.player.host.onClose();
    expect(t.clip.closed).toBe(1);
  });
});

describe('loading a clip', () => {
  it('gives a clip without a duration the error cover after 15 seconds', async () => {
    const { player } = start();
    await settle();
    expect(player.s.awaitingDuration).toBe(true);
    await advance(14900);
    expect(player.s.loadFailed).toBe(false);
    await advance(200);
    expect(player.s.loadFailed).toBe(true);
    expect(player.s.awaitingDuration).toBe(false);
    expect(consoleLines()).toContain('[mpv] no duration reported after 15s /clips/a.mp4');
    expect(toast.error).not.toHaveBeenCalled();
    // Late metadata clears the cover.
    fake.change('duration', 12);
    expect(player.s.loadFailed).toBe(false);
  });

  it('keeps the loading cover 15 seconds for a clip whose position stays at 0', async () => {
    const { player } = start();
    await settle();
    fake.change('duration', 8);
    fake.change('time-pos', 0);
    await advance(14000);
    expect(waitingForVideo(player.s)).toBe(true);
    await advance(1100);
    expect(player.s.playbackStarted).toBe(true);
    expect(waitingForVideo(player.s)).toBe(false);
  });

  it('cancels the previous 15-second timer and resets the clip state for a new clip', async () => {
    const { player, clip } = await playing();
    player.s.eofReached = true;
    player.s.audioTracks = [{ id: 1, title: 'Track 1' }];
    await advance(10000);
    clip.video = clipEntry('/clips/b.mp4');
    flushSync();
    await settle();
    expect(fake.commandArgs('loadfile')).toEqual([['/clips/a.mp4'], ['/clips/b.mp4']]);
    expect(player.s).toMatchObject({
      currentTime: 0,
      duration: 0,
      awaitingDuration: true,
      playbackStarted: false,
      eofReached: false,
      audioTracks: [],
      paused: false,
    });
    await advance(10000);
    expect(player.s.loadFailed).toBe(false);
    await advance(5100);
    expect(player.s.loadFailed).toBe(true);
  });

  it("keeps a late duration and position of the clip before off the new clip's state", async () => {
    fake.reads.set('track-list/count', 2);
    fake.reads.set('track-list/0/type', 'video');
    fake.reads.set('track-list/1/type', 'audio');
    fake.reads.set('track-list/1/id', 1);
    const { player, clip } = start();
    await settle();
    clip.video = clipEntry('/clips/b.mp4');
    flushSync();
    await settle();
    // a.mp4's duration and position were on their way when b.mp4 took over.
    fake.change('duration', 30, '/clips/a.mp4');
    fake.change('time-pos', 12.5, '/clips/a.mp4');
    fake.change('eof-reached', true, '/clips/a.mp4');
    await settle();
    expect(player.s).toMatchObject({
      awaitingDuration: true,
      duration: 0,
      currentTime: 0,
      eofReached: false,
    });
    expect(player.s.timeAnchor.value).not.toBe(12.5);
    expect(waitingForVideo(player.s)).toBe(true);
    expect(
      fake.bridge.callsTo('plugin:mpv|get_property').some((c) => c.args.name === 'track-list/count'),
    ).toBe(false);
    // b.mp4's own duration ends the wait and reads its tracks.
    fake.change('duration', 8);
    await settle();
    expect(player.s).toMatchObject({ awaitingDuration: false, duration: 8 });
    expect(player.s.audioTracks.map((t) => t.id)).toEqual([1]);
    // The player's own properties count whichever clip they come with.
    fake.change('pause', true, '/clips/a.mp4');
    expect(player.s.paused).toBe(true);
  });

  it('shows the error cover and "mpv: <error>" when libmpv refuses the file', async () => {
    fake.failLoad('loading failed: unrecognized file format');
    const { player } = start('/clips/broken.mp4');
    await settle();
    expect(player.s.loadFailed).toBe(true);
    expect(player.s.awaitingDuration).toBe(false);
    expect(toast.error).toHaveBeenCalledWith('mpv: loading failed: unrecognized file format');
    expect(consoleLines()[0]).toContain('[mpv] loadfile failed /clips/broken.mp4');
  });
});

describe('the shown time', () => {
  it('runs at the playback speed between reports and steps back only beyond 0.25 s', async () => {
    const { player } = await playing();
    player.s.playbackRate = 2;
    fake.change('time-pos', 10);
    await advance(500);
    expect(player.s.currentTime).toBeCloseTo(11, 1);
    // A report 0.1 s behind the estimate leaves the display alone.
    const shown = player.s.currentTime;
    fake.change('time-pos', shown - 0.1);
    await advance(16);
    expect(player.s.currentTime).toBeCloseTo(shown, 5);
    // One 0.3 s behind moves it back.
    fake.change('time-pos', shown - 0.3);
    await advance(16);
    expect(player.s.currentTime).toBeLessThan(shown - 0.2);
  });

  it('is not capped while the duration is 0, and stops at a known duration', async () => {
    const { player } = await playing(5);
    fake.change('time-pos', 4.5);
    await advance(2000);
    expect(player.s.currentTime).toBe(5);
    fake.change('duration', null);
    fake.change('time-pos', 4.5);
    await advance(2000);
    expect(player.s.currentTime).toBeGreaterThan(6);
  });

  it('ends at the end when a clip plays to its end', async () => {
    // libmpv reports the last position and then eof-reached at once, with no frame between.
    const { player } = await playing(3);
    fake.change('time-pos', 2.9);
    await advance(40);
    expect(player.s.currentTime).toBeLessThan(3);
    fake.change('time-pos', 3.02);
    fake.change('eof-reached', true);
    await advance(200);
    expect(player.s.currentTime).toBe(3);
    expect(player.s.lastSentTime).toBe(3);
    expect(fake.commandArgs('seek')).toEqual([]);
  });

  it('takes reports while paused at most every 100 ms', async () => {
    const { player } = await playing();
    fake.change('pause', true);
    await advance(200);
    fake.change('time-pos', 20);
    expect(player.s.currentTime).toBe(20);
    await advance(50);
    fake.change('time-pos', 21);
    expect(player.s.currentTime).toBe(20);
    await advance(60);
    fake.change('time-pos', 22);
    expect(player.s.currentTime).toBe(22);
    expect(fake.commandArgs('seek')).toEqual([]);
  });
});

describe('margins', () => {
  it('follows the box when the session is ready and on every window resize', async () => {
    const box = document.createElement('div');
    let rect = { left: 0, top: 36, right: 800, bottom: 700 };
    box.getBoundingClientRect = () =>
      DOMRect.fromRect({
        x: rect.left,
        y: rect.top,
        width: rect.right - rect.left,
        height: rect.bottom - rect.top,
      });
    const t = start();
    t.clip.box = box;
    flushSync();
    await settle();
    const ratios = () => fake.bridge.callsTo('plugin:mpv|set_video_margin_ratio').map((c) => c.args.ratio);
    const [W, H] = [window.innerWidth, window.innerHeight];
    expect(ratios().at(-1)).toEqual({ left: 0, right: (W - 800) / W, top: 36 / H, bottom: (H - 700) / H });
    expect(t.player.boxRect).toEqual(rect);
    rect = { left: 0, top: 36, right: 600, bottom: 500 };
    t.player.syncVideoMargins();
    await settle();
    expect(ratios().at(-1)).toEqual({ left: 0, right: (W - 600) / W, top: 36 / H, bottom: (H - 500) / H });
  });
});

describe('fast forward', () => {
  it('ramps a Space hold to fastForwardSpeed at the lowered volume and restores both on release', async () => {
    const { player } = await playing();
    player.s.volume = 0.8;
    player.s.currentTime = 30;
    player.s.lastSentTime = 30;
    player.playback.beginHoldSource('space');
    await advance(499);
    expect(player.s.fastForwarding).toBe(false);
    await advance(1);
    expect(player.s.fastForwarding).toBe(true);
    expect(player.s.volume).toBe(0.25);
    await advance(250);
    expect(player.s.playbackRate).toBe(1.1);
    await advance(250);
    expect(player.s.playbackRate).toBe(1.3);
    await advance(500);
    expect(player.s.playbackRate).toBe(2);
    expect(fake.last('speed')).toBe(2);
    expect(fake.last('volume')).toBe(25);
    expect(player.playback.endHoldSource('space')).toBe(true);
    flushSync();
    expect(player.s.playbackRate).toBe(1);
    expect(player.s.volume).toBe(0.8);
    expect(fake.last('speed')).toBe(1);
    expect(fake.last('volume')).toBe(80);
  });

  it('pauses again after a hold on a paused clip, and a short press only toggles', async () => {
    const { player } = await playing();
    player.s.currentTime = 30;
    player.setPaused(true);
    player.playback.beginHoldSource('pointer');
    await advance(600);
    expect(player.s.paused).toBe(false);
    expect(player.playback.endHoldSource('pointer')).toBe(true);
    expect(player.s.paused).toBe(true);
    player.playback.beginHoldSource('pointer');
    await advance(200);
    expect(player.playback.endHoldSource('pointer')).toBe(false);
    expect(player.s.fastForwarding).toBe(false);
  });

  it('ramps to the rounded target and is refused at the end', async () => {
    appSettings.fastForwardSpeed = 2.46;
    const { player } = await playing();
    player.playback.startFastForward();
    await advance(1000);
    expect(player.s.playbackRate).toBe(2.5);
    player.playback.stopFastForward();
    player.s.eofReached = true;
    player.playback.startFastForward();
    expect(player.s.fastForwarding).toBe(false);
  });

  it('keeps the volume with adaptive volume off', async () => {
    appSettings.adaptiveVolume = false;
    const { player } = await playing();
    player.s.volume = 0.6;
    player.playback.startFastForward();
    await advance(100);
    expect(player.s.volume).toBe(0.6);
    player.playback.stopFastForward();
    expect(player.s.volume).toBe(0.6);
  });
});

describe('skip and rewind', () => {
  it('sums rewinds less than 500 ms apart into one display', async () => {
    const { player } = await playing();
    fake.change('pause', true);
    player.s.currentTime = 45;
    player.s.lastSentTime = 45;
    for (let i = 0; i < 3; i++) {
      player.playback.rewind();
      await advance(200);
    }
    expect(player.s.rewindShown).toBe(true);
    expect(player.s.rewoundTotal).toBe(30);
    expect(player.s.currentTime).toBe(15);
    expect(fake.commandArgs('seek')).toEqual([
      ['35', 'absolute'],
      ['25', 'absolute'],
      ['15', 'absolute'],
    ]);
    await advance(400);
    expect(player.s.rewindShown).toBe(false);
    expect(player.s.rewoundTotal).toBe(0);
  });

  it('adds only what a rewind near the start really went back', async () => {
    const { player } = await playing();
    player.s.currentTime = 4;
    player.s.lastSentTime = 4;
    player.playback.rewind();
    expect(player.s.rewoundTotal).toBe(4);
    expect(player.s.currentTime).toBe(0);
  });

  it('skips within 0 and the duration, and not at all while the clip loads', async () => {
    const { player, clip } = await playing(100);
    player.s.currentTime = 95;
    player.s.lastSentTime = 95;
    player.playback.skipBy(10);
    expect(player.s.currentTime).toBe(100);
    player.playback.skipBy(-200);
    expect(player.s.currentTime).toBe(0);
    clip.video = clipEntry('/clips/b.mp4');
    flushSync();
    player.playback.skipBy(10);
    expect(player.s.currentTime).toBe(0);
  });
});

describe('play and pause', () => {
  it('does nothing at time 0, toggles otherwise, and restarts a clip at its end', async () => {
    const { player } = await playing();
    player.s.currentTime = 0;
    player.s.lastSentTime = 0;
    player.playback.togglePlay();
    expect(player.s.paused).toBe(false);
    player.s.currentTime = 3;
    player.s.lastSentTime = 3;
    player.playback.togglePlay();
    expect(player.s.paused).toBe(true);
    expect(fake.last('pause')).toBe(true);
    fake.change('eof-reached', true);
    player.playback.togglePlay();
    expect(player.s.currentTime).toBe(0);
    expect(player.s.eofReached).toBe(false);
    expect(player.s.paused).toBe(false);
    expect(fake.commandArgs('seek').at(-1)).toEqual(['0', 'absolute']);
  });

  it('restarts a paused clip skipped to its end, which libmpv does not report as ended', async () => {
    const { player } = await playing(30);
    player.s.currentTime = 25;
    player.s.lastSentTime = 25;
    player.playback.togglePlay();
    expect(player.s.paused).toBe(true);
    player.playback.skipBy(10);
    expect(player.s.currentTime).toBe(30);
    // libmpv is at its end, but sends no eof-reached change while paused.
    fake.reads.set('eof-reached', true);
    player.playback.togglePlay();
    await settle();
    expect(fake.commandArgs('seek').at(-1)).toEqual(['0', 'absolute']);
    expect(player.s.currentTime).toBe(0);
    expect(player.s.paused).toBe(false);
    expect(fake.last('pause')).toBe(false);

    // Away from the end a resume only plays.
    fake.reads.set('eof-reached', false);
    player.s.currentTime = 12;
    player.s.lastSentTime = 12;
    player.playback.togglePlay();
    player.playback.togglePlay();
    await settle();
    expect(fake.commandArgs('seek').at(-1)).toEqual(['0', 'absolute']);
    expect(fake.commandArgs('seek')).toHaveLength(2);
    expect(player.s.currentTime).toBe(12);
    expect(player.s.paused).toBe(false);
  });

  it('shows "Paused" for a second when the clip pauses', async () => {
    const { player } = await playing();
    fake.change('pause', true);
    expect(player.s.pausedHintShown).toBe(true);
    await advance(1000);
    expect(player.s.pausedHintShown).toBe(false);
    fake.change('pause', false);
    fake.change('pause', true);
    expect(player.s.pausedHintShown).toBe(true);
  });
});

describe('scrubbing', () => {
  it('sends keyframe seeks one at a time and the exact seek once at release, then resumes', async () => {
    const { player } = await playing();
    player.s.scrubbing = true;
    flushSync();
    expect(player.s.paused).toBe(true);
    expect(player.s.pausedByScrub).toBe(true);
    for (const t of [10, 20, 30]) {
      player.s.currentTime = t;
      flushSync();
    }
    await settle();
    // 20 was replaced by 30 in the queue.
    expect(fake.commandArgs('seek')).toEqual([['10', 'absolute+keyframes']]);
    fake.change('seeking', false);
    await settle();
    expect(fake.commandArgs('seek')).toEqual([
      ['10', 'absolute+keyframes'],
      ['30', 'absolute+keyframes'],
    ]);
    await advance(250);
    expect(player.s.keyframeSeekInFlight).toBe(false);
    player.s.currentTime = 42.17;
    flushSync();
    player.s.scrubbing = false;
    flushSync();
    await settle();
    expect(fake.commandArgs('seek').slice(-2)).toEqual([
      ['42.17', 'absolute+keyframes'],
      ['42.17', 'absolute+exact'],
    ]);
    expect(player.s.exactSeekGuard).toBe(true);
    expect(player.s.paused).toBe(false);
    // Reports during the guard leave the released position alone.
    fake.change('time-pos', 41.9);
    expect(player.s.currentTime).toBe(42.17);
    fake.change('seeking', true);
    fake.change('seeking', false);
    expect(player.s.exactSeekGuard).toBe(false);
  });

  it('ends the guard after 1.5 s without seeking events, and a paused clip stays paused', async () => {
    const { player } = await playing();
    fake.change('pause', true);
    player.s.scrubbing = true;
    flushSync();
    player.s.currentTime = 50;
    flushSync();
    player.s.scrubbing = false;
    flushSync();
    await settle();
    expect(player.s.paused).toBe(true);
    await advance(1500);
    expect(player.s.exactSeekGuard).toBe(false);
  });

  it('seeks once for a change of the shown time made outside a scrub', async () => {
    const { player } = await playing();
    player.s.currentTime = 12.5;
    flushSync();
    player.s.currentTime = 12.52;
    flushSync();
    await settle();
    expect(fake.commandArgs('seek')).toEqual([['12.5', 'absolute']]);
  });
});

describe('speed and volume', () => {
  it('sends every change of speed, volume and mute', async () => {
    const { player } = await playing();
    player.playback.stepSpeed(1);
    flushSync();
    player.s.volume = 0.35;
    player.s.muted = true;
    flushSync();
    await settle();
    expect(fake.last('speed')).toBe(1.25);
    expect(fake.last('volume')).toBe(35);
    expect(fake.last('mute')).toBe(true);
  });
});

describe('audio tracks', () => {
  function twoTracks(): void {
    for (const [name, value] of Object.entries({
      'track-list/count': 3,
      'track-list/0/type': 'video',
      'track-list/1/type': 'audio',
      'track-list/1/id': 1,
      'track-list/1/lang': 'eng',
      'track-list/1/codec': 'aac',
      'track-list/1/demux-channel-count': 2,
      'track-list/1/ff-index': 1,
      'track-list/2/type': 'audio',
      'track-list/2/id': 2,
      'track-list/2/codec': 'aac',
      'track-list/2/ff-index': 2,
      'time-pos': 7.5,
    }))
      fake.reads.set(name, value);
  }

  it('lists the tracks with ffprobe names once the duration arrives', async () => {
    twoTracks();
    fake.streamNames = [
      { index: 1, name: 'Game' },
      { index: 2, name: '' },
    ];
    const { player } = await playing();
    await settle();
    expect(player.s.audioTracks).toEqual([
      { id: 1, title: 'Game', ffIndex: 1 },
      { id: 2, title: 'Track 2 (aac)', ffIndex: 2 },
    ]);
  });

  it('never asks ffprobe for a clip without audio', async () => {
    fake.reads.set('track-list/count', 1);
    fake.reads.set('track-list/0/type', 'video');
    const { player } = await playing();
    await settle();
    expect(player.s.audioTracks).toEqual([]);
    expect(fake.bridge.callsTo('audio_track_names')).toEqual([]);
  });

  it('drops a track list that arrives after the clip has changed', async () => {
    twoTracks();
    const release = fake.holdStreamNames();
    const { player, clip } = await playing();
    clip.video = clipEntry('/clips/b.mp4');
    flushSync();
    await settle();
    release();
    await settle();
    expect(player.s.audioTracks).toEqual([]);
  });

  it('mixes the selection, cuts it down to anull, and empties it', async () => {
    twoTracks();
    const { player } = await playing();
    await settle();
    const sent = () => fake.commands.filter((c) => c[0] === 'set' || c[0] === 'seek').map((c) => c.slice(1));
    const step = async (id: number, on: boolean) => {
      fake.commands.length = 0;
      player.audio.toggle(id, on);
      await player.audio.settled();
      return sent();
    };
    expect(await step(1, true)).toEqual([
      ['aid', '1'],
      ['7.5', 'absolute+exact'],
    ]);
    expect(await step(2, true)).toEqual([
      ['lavfi-complex', '[aid1][aid2]amix=inputs=2:normalize=0[ao]'],
      ['7.5', 'absolute+exact'],
    ]);
    expect(await step(1, false)).toEqual([
      ['lavfi-complex', '[aid2]anull[ao]'],
      ['7.5', 'absolute+exact'],
    ]);
    expect(await step(2, false)).toEqual([
      ['lavfi-complex', ''],
      ['aid', 'no'],
      ['7.5', 'absolute+exact'],
    ]);
    expect(player.s.selectedAudioTracks).toEqual([]);
    // libmpv's own aid reports are ignored after a choice by hand.
    fake.change('aid', '1');
    expect(player.s.selectedAudioTracks).toEqual([]);
  });

  it("goes back to libmpv's own track at the next clip, before that clip loads", async () => {
    twoTracks();
    const { player, clip } = await playing();
    player.audio.select([1, 2]);
    await player.audio.settled();
    fake.commands.length = 0;
    clip.video = clipEntry('/clips/b.mp4');
    flushSync();
    await player.audio.settled();
    await settle();
    // A graph still set when the next file opens names tracks that file may
    // not have, and libmpv then refuses to load it.
    expect(fake.commands).toEqual([
      ['set', 'lavfi-complex', ''],
      ['set', 'aid', 'auto'],
      ['loadfile', '/clips/b.mp4'],
    ]);
    fake.change('aid', '1');
    expect(player.s.selectedAudioTracks).toEqual([1]);
  });

  it('leaves the next clip alone when it comes while a choice is under way', async () => {
    twoTracks();
    const { player, clip } = await playing();
    // The choice reads the position first; the next clip comes before that answer.
    let answer = (_: number) => undefined as void;
    fake.bridge.handle('plugin:mpv|get_property', ({ name }) =>
      name === 'time-pos'
        ? new Promise<number>((resolve) => (answer = resolve))
        : (fake.reads.get(name) ?? null),
    );
    player.audio.select([1, 2]);
    await settle();
    fake.commands.length = 0;
    clip.video = clipEntry('/clips/b.mp4');
    flushSync();
    answer(7.5);
    await player.audio.settled();
    await settle();
    // Neither the graph nor the seek of the choice reaches libmpv: the next
    // clip opens on libmpv's own track.
    expect(fake.commands).toEqual([
      ['set', 'aid', 'auto'],
      ['loadfile', '/clips/b.mp4'],
    ]);
    expect(player.s.audioMixing).toBe(false);
  });
});

describe('clip actions', () => {
  it('copies the file and its path, and reports failures with their labels', async () => {
    const { player } = await playing();
    fake.bridge.handle('copy_file_to_clipboard', () => null);
    fake.bridge.handle('plugin:clipboard-manager|write_text', () => {
      throw 'no clipboard';
    });
    fake.bridge.handle('plugin:opener|reveal_item_in_dir', () => null);
    await player.clip.copyFile();
    await player.clip.copyPath();
    await player.clip.reveal();
    expect(toast.success).toHaveBeenCalledWith('File copied.');
    expect(toast.error).toHaveBeenCalledWith('Failed to copy path: no clipboard');
    expect(fake.bridge.callsTo('copy_file_to_clipboard')[0]?.args).toEqual({ filePath: '/clips/a.mp4' });
    expect(fake.bridge.callsTo('plugin:opener|reveal_item_in_dir')[0]?.args).toEqual({
      path: '/clips/a.mp4',
    });
  });

  it('loops through the set command', async () => {
    const { player } = await playing();
    player.clip.toggleLoop();
    player.clip.toggleLoop();
    await settle();
    expect(fake.commandArgs('set')).toEqual([
      ['loop-file', 'inf'],
      ['loop-file', 'no'],
    ]);
  });
});
