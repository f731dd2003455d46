// A fake player plug-in on the fake bridge, for the player's tests: it keeps
// the properties the page sets, answers reads from a table, records commands,
// and sends property changes as the plug-in's events.
import { flushSync } from 'svelte';
import type { AudioTrack } from '../platform/commands';
import { installFakeBridge, type FakeBridge } from '../platform/fake';
import type { MpvEvent } from '../platform/player';

type Value = boolean | number | string | null;

export interface FakePlayer {
  bridge: FakeBridge;
  /** Values read by get_property, by name. */
  reads: Map<string, Value>;
  /** Every property set, in order, as [name, value]. */
  sets: [string, Value][];
  /** Every command, in order, as [name, ...args]. */
  commands: string[][];
  starts: number;
  stops: number;
  /** The last value set of a property, or undefined. */
  last(name: string): Value | undefined;
  /** The commands named `name`, as their argument lists. */
  commandArgs(name: string): string[][];
  /**
   * Sends a property change as the plug-in's event, then runs the page's
   * effects. It names the file loaded last, as the plug-in does, unless told another.
   */
  change(name: string, data: Value, path?: string | null): void;
  /** Holds the next start until `release` is called. */
  holdStart(): { release: () => void; fail: (error: string) => void };
  /** Makes the next loadfile fail with this text. */
  failLoad(error: string): void;
  /** Answers audio_track_names with this list (or fails with a text). */
  streamNames: AudioTrack[] | string;
  /** Holds audio_track_names answers until released. */
  holdStreamNames(): () => void;
}

export function installFakePlayer(): FakePlayer {
  const bridge = installFakeBridge();
  let pendingStart: { resolve: () => void; reject: (error: string) => void } | null = null;
  let holdNextStart = false;
  let loadError: string | null = null;
  let namesGate: Promise<void> | null = null;

  const fake: FakePlayer = {
    bridge,
    reads: new Map<string, Value>([['pause', false]]),
    sets: [],
    commands: [],
    starts: 0,
    stops: 0,
    streamNames: [],
    last(name) {
      for (let i = fake.sets.length - 1; i >= 0; i--) {
        const entry = fake.sets[i];
        if (entry && entry[0] === name) return entry[1];
      }
      return undefined;
    },
    commandArgs(name) {
      return fake.commands.filter((c) => c[0] === name).map((c) => c.slice(1));
    },
    change(name, data, path = fake.commandArgs('loadfile').at(-1)?.[0] ?? null) {
      const event: MpvEvent = { event: 'property-change', name, data, path };
      bridge.emit('mpv-event-main', event);
      flushSync();
    },
    holdStart() {
      holdNextStart = true;
      return {
        release: () => pendingStart?.resolve(),
        fail: (error) => pendingStart?.reject(error),
      };
    },
    failLoad(error) {
      loadError = error;
    },
    holdStreamNames() {
      let open = () => undefined as void;
      namesGate = new Promise<void>((resolve) => (open = resolve));
      return () => {
        namesGate = null;
        open();
      };
    },
  };

  bridge
    .handle('plugin:mpv|start', () => {
      fake.starts += 1;
      if (!holdNextStart) return null;
      holdNextStart = false;
      return new Promise<null>((resolve, reject) => {
        pendingStart = { resolve: () => resolve(null), reject };
      });
    })
    .handle('plugin:mpv|stop', () => {
      fake.stops += 1;
    })
    .handle('plugin:mpv|command', ({ name, args }) => {
      fake.commands.push([name, ...args]);
      if (name === 'loadfile' && loadError !== null) {
        const error = loadError;
        loadError = null;
        throw error;
      }
    })
    .handle('plugin:mpv|set_property', ({ name, value }) => {
      fake.sets.push([name, value]);
    })
    .handle('plugin:mpv|get_property', ({ name }) => fake.reads.get(name) ?? null)
    .handle('plugin:mpv|set_video_margin_ratio', () => null)
    .handle('plugin:webview|set_webview_focus', () => null)
    .handle('audio_track_names', async () => {
      if (namesGate) await namesGate;
      if (typeof fake.streamNames === 'string') throw fake.streamNames;
      return fake.streamNames;
    });
  return fake;
}
