import { describe, expect, it } from 'vitest';
import { installFakeBridge } from './fake';
import {
  command,
  getProperty,
  listenMpvEvents,
  setProperty,
  setVideoMarginRatio,
  start,
  stop,
  type MpvEvent,
} from './player';

describe('player client', () => {
  it('starts with options and observations as ordered pairs', async () => {
    const fake = installFakeBridge().handle('plugin:mpv|start', () => null);
    await start({
      initialOptions: { vo: 'gpu-next', hwdec: 'auto-safe', 'keep-open': 'yes' },
      observedProperties: { pause: 'flag', 'time-pos': 'double' },
    });
    expect(fake.callsTo('plugin:mpv|start')[0]?.args).toEqual({
      windowLabel: 'main',
      mpvConfig: {
        initialOptions: [
          ['vo', 'gpu-next'],
          ['hwdec', 'auto-safe'],
          ['keep-open', 'yes'],
        ],
        observedProperties: [
          ['pause', 'flag'],
          ['time-pos', 'double'],
        ],
      },
    });
  });

  it('sends each operation with its argument keys', async () => {
    const fake = installFakeBridge();
    for (const op of ['stop', 'command', 'set_property', 'get_property', 'set_video_margin_ratio'] as const)
      fake.handle(`plugin:mpv|${op}`, () => null);
    await stop();
    await command('seek', ['12.5', 'absolute']);
    await setProperty('volume', 50);
    await getProperty('duration', 'double');
    await setVideoMarginRatio({ left: 0.1, right: 0, top: 0, bottom: 0.2 }, 'second');
    expect(fake.calls.map((c) => [c.cmd, c.args])).toEqual([
      ['plugin:mpv|stop', { windowLabel: 'main' }],
      ['plugin:mpv|command', { windowLabel: 'main', name: 'seek', args: ['12.5', 'absolute'] }],
      ['plugin:mpv|set_property', { windowLabel: 'main', name: 'volume', value: 50 }],
      ['plugin:mpv|get_property', { windowLabel: 'main', name: 'duration', format: 'double' }],
      [
        'plugin:mpv|set_video_margin_ratio',
        { windowLabel: 'second', ratio: { left: 0.1, right: 0, top: 0, bottom: 0.2 } },
      ],
    ]);
  });

  it('passes a read that has no value as null and an error as the native text', async () => {
    installFakeBridge()
      .handle('plugin:mpv|get_property', () => null)
      .handle('plugin:mpv|command', () => {
        throw 'the player does not allow the command run';
      });
    await expect(getProperty('time-pos', 'double')).resolves.toBeNull();
    await expect(command('run', ['sh'])).rejects.toBe('the player does not allow the command run');
  });

  it("hears only its own window's events", async () => {
    const fake = installFakeBridge();
    const seen: MpvEvent[] = [];
    const unlisten = await listenMpvEvents((event) => seen.push(event));
    const change: MpvEvent = { event: 'property-change', name: 'duration', data: 2 };
    fake.emit('mpv-event-main', change);
    fake.emit('mpv-event-second', { ...change, data: 3 });
    unlisten();
    fake.emit('mpv-event-main', change);
    expect(seen).toEqual([change]);
  });
});
