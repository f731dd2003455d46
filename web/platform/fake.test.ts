import { describe, expect, it } from 'vitest';
import { base64ToBytes, bytesToBase64 } from './base64';
import { invoke, listen } from './bridge';
import { installFakeBridge } from './fake';

describe('fake bridge', () => {
  it('answers registered commands and rejects unknown ones with a text naming them', async () => {
    const entry = { name: '', size: 1, modified: null, created: null, readonly: false };
    const fake = installFakeBridge().handle('stat_dir', (args) => [{ ...entry, name: args.path }]);
    await expect(invoke('stat_dir', { path: '/x' })).resolves.toEqual([{ ...entry, name: '/x' }]);
    // @ts-expect-error: a name outside the command map does not compile
    await expect(invoke('stat_dirs', {})).rejects.toBe('command stat_dirs not found');
    expect(fake.callsTo('stat_dir')).toEqual([{ cmd: 'stat_dir', args: { path: '/x' } }]);
    // @ts-expect-error: a stub answering the wrong shape does not compile
    fake.handle('stat_dir', () => 'not a list');
    // @ts-expect-error: nor does a call with the wrong arguments
    await expect(invoke('undo_move_file', { path: '/x' })).rejects.toBe('command undo_move_file not found');
  });

  it('delivers events until the listener stops', async () => {
    const fake = installFakeBridge();
    const seen: unknown[] = [];
    const stop = await listen<number>('tick', (e) => seen.push(e.payload));
    fake.emit('tick', 1);
    stop();
    fake.emit('tick', 2);
    expect(seen).toEqual([1]);
  });
});

describe('base64', () => {
  it.each([[[]], [[0]], [[0, 255, 128]], [Array.from({ length: 70000 }, (_, i) => i & 255)]])(
    'round-trips %#',
    (bytes) => {
      const data = Uint8Array.from(bytes);
      expect(Array.from(base64ToBytes(bytesToBase64(data)))).toEqual(Array.from(data));
    },
  );
});
