// Dragging a clip out: the plug-in gets the clip's path and the cached
// thumbnail's file path, never the media server's URL.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../platform/fake';
import { createVideoEntry } from '../workspace/video-entry';
import { startDragOut } from './drag-out';

let fake: FakeBridge;
let cached: Set<string>;

beforeEach(() => {
  fake = installFakeBridge();
  cached = new Set();
  fake.handle('plugin:path|resolve_directory', () => '/cache/velmarinth');
  fake.handle('plugin:path|join', ({ paths }) => paths.join('/'));
  fake.handle(
    'plugin:fs|exists',
    ({ path }) => path === '/cache/velmarinth/video-thumbs' || cached.has(path),
  );
  fake.handle('plugin:drag|start_drag', () => null);
});

const dragEvent = () => {
  const event = new Event('dragstart', { cancelable: true }) as DragEvent;
  return event;
};

describe('startDragOut', () => {
  it('drags the clip with its cached thumbnail file as the picture', async () => {
    const entry = createVideoEntry('a.mp4', '/f/a.mp4');
    entry.thumb = fake.convertFileSrc('/cache/velmarinth/video-thumbs/x.jpg');
    const thumbFile = `/cache/velmarinth/video-thumbs/${(await import('./thumbnails')).hashString('/f/a.mp4')}.jpg`;
    cached.add(thumbFile);
    const event = dragEvent();
    await startDragOut(event, entry);
    expect(event.defaultPrevented).toBe(true);
    expect(fake.callsTo('plugin:drag|start_drag').map((c) => c.args)).toEqual([
      { items: ['/f/a.mp4'], icon: thumbFile },
    ]);
  });

  it('starts no drag without a thumbnail, and logs nothing', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const event = dragEvent();
    await startDragOut(event, createVideoEntry('a.mp4', '/f/a.mp4'));
    expect(event.defaultPrevented).toBe(true);
    expect(fake.callsTo('plugin:drag|start_drag')).toHaveLength(0);
    expect(error).not.toHaveBeenCalled();
    error.mockRestore();
  });

  it('still drags the file when the thumbnail file is gone, and reports a refused drag', async () => {
    const entry = createVideoEntry('b.mp4', '/f/b.mp4');
    entry.thumb = 'http://127.0.0.1:1/secret/b.jpg';
    await startDragOut(dragEvent(), entry);
    expect(fake.callsTo('plugin:drag|start_drag').map((c) => c.args)).toEqual([
      { items: ['/f/b.mp4'], icon: null },
    ]);

    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    fake.handle('plugin:drag|start_drag', () => {
      throw 'the window is not shown';
    });
    await startDragOut(dragEvent(), entry);
    expect(error).toHaveBeenCalledWith('Failed to start drag:', 'the window is not shown');
    error.mockRestore();
  });
});
