import { describe, expect, it } from 'vitest';
import { mediaBaseFor, mediaUrl, stillGrabUrl } from './media-url';
import { decodeAnswer, NativeTransport } from './native';

const globals = {
  mediaBase: 'http://127.0.0.1:4000/0123abcd',
  productServer: 'https://velmarinth.app/',
  handler: 'velmarinth',
};

function transportAnswering(answer: (message: string) => Promise<unknown>) {
  const sent: string[] = [];
  const transport = new NativeTransport(
    {
      postMessage: (message: string) => {
        sent.push(message);
        return answer(message);
      },
    },
    globals,
  );
  return { transport, sent };
}

describe('decodeAnswer', () => {
  it.each([
    ['1null', { ok: true, value: null }],
    ['1"a\\"b"', { ok: true, value: 'a"b' }],
    ['1[{"name":"x"}]', { ok: true, value: [{ name: 'x' }] }],
    ['0"Failed to move file: gone"', { ok: false, value: 'Failed to move file: gone' }],
    ['', { ok: false, value: 'invalid answer from the native side' }],
  ])('%s', (answer, expected) => {
    expect(decodeAnswer(answer)).toEqual(expected);
  });

  it('refuses a non-string answer', () => {
    expect(decodeAnswer(42).ok).toBe(false);
  });
});

describe('NativeTransport', () => {
  it('sends the command and arguments as one JSON text and resolves with the value', async () => {
    const { transport, sent } = transportAnswering(async () => '1{"size":3}');
    await expect(transport.call('stat_dir', { path: '/a "b"' })).resolves.toEqual({ size: 3 });
    expect(sent.map((m) => JSON.parse(m) as unknown)).toEqual([
      { cmd: 'stat_dir', args: { path: '/a "b"' } },
    ]);
  });

  it('rejects with the native error value itself', async () => {
    const { transport } = transportAnswering(async () => '0"command nope not found"');
    await expect(transport.call('nope', {})).rejects.toBe('command nope not found');
  });

  it('rejects with the message text when the native side refuses the message', async () => {
    const { transport } = transportAnswering(async () => {
      throw new Error("the bridge is open only to the program's page");
    });
    await expect(transport.call('stat_dir', {})).rejects.toBe(
      "the bridge is open only to the program's page",
    );
  });

  it('delivers events as parsed data to the listeners of that name only', () => {
    const { transport } = transportAnswering(async () => '1null');
    const got: unknown[] = [];
    const stop = transport.listen('window-resized', (payload) => got.push(payload));
    transport.listen('other', () => got.push('wrong'));
    transport.dispatch('window-resized', '{"width":800,"height":600}');
    transport.dispatch('window-resized', 'not json');
    stop();
    transport.dispatch('window-resized', '{"width":1,"height":1}');
    expect(got).toEqual([{ width: 800, height: 600 }]);
  });

  it('keeps delivering when one listener throws', () => {
    const { transport } = transportAnswering(async () => '1null');
    const got: unknown[] = [];
    transport.listen('e', () => {
      throw new Error('listener failed');
    });
    transport.listen('e', (payload) => got.push(payload));
    const original = console.error;
    console.error = () => undefined;
    transport.dispatch('e', '"</script>\u2028"');
    console.error = original;
    expect(got).toEqual(['</script>\u2028']);
  });
});

describe('mediaUrl', () => {
  it.each([
    ['/home/a/clip.mp4', '/home/a/clip.mp4'],
    ['/home/a b/#1?.mp4', '/home/a%20b/%231%3F.mp4'],
    ['/v/100%.webm', '/v/100%25.webm'],
    ['relative.mp4', '/relative.mp4'],
  ])('%s', (path, encoded) => {
    expect(mediaUrl(globals.mediaBase, path)).toBe(globals.mediaBase + encoded);
  });

  it('marks a grab\'s address without touching the path, a "?" in a name included', () => {
    const url = mediaUrl(globals.mediaBase, '/home/a b/#1?.mp4');
    expect(stillGrabUrl(url)).toBe(`${globals.mediaBase}/home/a%20b/%231%3F.mp4?still`);
    expect(stillGrabUrl('http://127.0.0.1:1/t/a.mp4?x=1')).toBe('http://127.0.0.1:1/t/a.mp4?x=1&still');
  });
});

describe('mediaBaseFor', () => {
  const bases = ['http://127.0.0.1:4000/t', 'http://127.0.0.2:4000/t'];
  const paths = Array.from({ length: 64 }, (_, i) => `/clips/day ${i}/clip ${i}.mp4`);

  it('gives a path the same address every time, and spreads the paths over the addresses', () => {
    for (const path of paths)
      expect(mediaBaseFor(bases, bases[0]!, path)).toBe(mediaBaseFor(bases, bases[0]!, path));
    const used = paths.map((path) => mediaBaseFor(bases, bases[0]!, path));
    for (const base of bases) expect(used.filter((b) => b === base).length).toBeGreaterThan(16);
  });

  it('keeps to the one address there is', () => {
    expect(mediaBaseFor([bases[0]!], 'http://x', paths[0]!)).toBe(bases[0]);
    expect(mediaBaseFor([], 'http://x', paths[0]!)).toBe('http://x');
  });
});
