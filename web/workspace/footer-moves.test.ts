import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { writtenLog } from '../folder-data/activity-log.test-support';
import { MemoryFs } from '../folder-data/memory-fs.test-support';
import { installFakeBridge } from '../platform/fake';
import { moveVideoFromFooter, startSortingSession, type FooterHost } from './footer-moves';
import { createVideoEntry, type VideoEntry } from './video-entry';

const toasts = vi.hoisted(() => [] as string[]);
vi.mock('svelte-sonner', () => ({
  toast: {
    success: (text: string) => toasts.push(`success: ${text}`),
    error: (text: string) => toasts.push(`error: ${text}`),
  },
}));

const folder = '/home/ana/clips';

function entry(name: string): VideoEntry {
  return createVideoEntry(name, `${folder}/${name}`);
}

/** A folder view in miniature: its list, the player's clip and the two flags. */
class TestHost implements FooterHost {
  videos: VideoEntry[];
  player: VideoEntry | null;
  busy = false;
  session = true;
  playerHistory: (string | null)[] = [];
  constructor(names: string[]) {
    this.videos = names.map(entry);
    this.player = this.videos[0] ?? null;
  }
  folderPath = () => folder;
  playerVideo = () => this.player;
  footerBusy = () => this.busy;
  setFooterBusy = (busy: boolean) => void (this.busy = busy);
  setSortingSession = (on: boolean) => void (this.session = on);
  showClip = ({ video }: { video: VideoEntry }) => this.setPlayer(video);
  hidePlayer = () => this.setPlayer(null);
  openPlayer = (video: VideoEntry) => {
    if (this.videos.some((v) => v.path === video.path)) this.setPlayer(video);
  };
  removeVideoFromList = (video: VideoEntry) =>
    void (this.videos = this.videos.filter((v) => v.path !== video.path));
  pickNextVideo = () => {
    const video = this.videos[0];
    return video ? { index: 0, video } : null;
  };
  private setPlayer(video: VideoEntry | null) {
    this.player = video;
    this.playerHistory.push(video?.name ?? null);
  }
}

let disk: MemoryFs;
const log = () => writtenLog(disk, folder);

beforeEach(() => {
  toasts.length = 0;
  disk = new MemoryFs(installFakeBridge()).addDir(folder);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => vi.restoreAllMocks());

describe('moveVideoFromFooter', () => {
  it('rejects into a free name beside the older files, logs it and opens the next clip', async () => {
    disk.setFile(`${folder}/clip.mp4`, 'mine').setFile(`${folder}/b.mp4`, 'b');
    disk.setFile(`${folder}/reject/clip.mp4`, 'old').setFile(`${folder}/reject/clip (1).mp4`, 'older');
    const host = new TestHost(['clip.mp4', 'b.mp4']);
    await moveVideoFromFooter(host, `${folder}/reject`, 'reject');
    expect(disk.text(`${folder}/reject/clip (2).mp4`)).toBe('mine');
    expect(disk.text(`${folder}/reject/clip.mp4`)).toBe('old');
    expect(host.videos.map((v) => v.name)).toEqual(['b.mp4']);
    expect(host.playerHistory).toEqual([null, 'b.mp4']);
    expect(host.busy).toBe(false);
    expect(host.session).toBe(true);
    expect(toasts).toEqual(['success: Rejected clip.mp4']);
    expect(await log()).toEqual([
      {
        timestamp: expect.any(Number),
        action: 'reject',
        object: 'clip.mp4',
        from: `${folder}/clip.mp4`,
        to: `${folder}/reject/clip (2).mp4`,
        message: 'Rejected clip.mp4',
        level: 'info',
      },
    ]);
  });

  it('creates a missing nested destination and names its last segment', async () => {
    disk.setFile(`${folder}/clip.mp4`, 'mine');
    const host = new TestHost(['clip.mp4']);
    await moveVideoFromFooter(host, `${folder}/Keep/Best`, 'sort');
    expect(disk.text(`${folder}/Keep/Best/clip.mp4`)).toBe('mine');
    expect(toasts).toEqual(['success: Sorted clip.mp4 to Best']);
    expect((await log())[0]).toMatchObject({ action: 'sort', message: 'Sorted clip.mp4 to Best' });
    // It was the only clip: the session ends and the player stays closed.
    expect(host.session).toBe(false);
    expect(host.player).toBeNull();
  });

  it.each([
    ['a move to another file system', 'rename', 'Invalid cross-device link (os error 18)'],
    ['a folder that cannot be created', 'mkdir', 'Permission denied (os error 13)'],
  ])('reports %s, keeps the clip listed and opens the player on it again', async (_what, op, message) => {
    disk.setFile(`${folder}/clip.mp4`, 'mine');
    disk.failNext(op, message);
    const host = new TestHost(['clip.mp4']);
    await moveVideoFromFooter(host, '/mnt/other/Keep', 'sort');
    expect(disk.text(`${folder}/clip.mp4`)).toBe('mine');
    expect(host.videos.map((v) => v.name)).toEqual(['clip.mp4']);
    expect(host.playerHistory).toEqual([null, 'clip.mp4']);
    expect(toasts).toEqual(['error: Failed to sort clip.mp4']);
    expect(console.error).toHaveBeenCalledWith('Failed to sort video:', expect.objectContaining({ message }));
    expect(await log()).toEqual([]);
    expect(host.busy).toBe(false);
  });

  it('fails a reject into a rejects key that names no folder', async () => {
    disk.setFile(`${folder}/clip.mp4`, 'mine');
    const host = new TestHost(['clip.mp4']);
    await moveVideoFromFooter(host, null, 'reject');
    expect(disk.text(`${folder}/clip.mp4`)).toBe('mine');
    expect(toasts).toEqual(['error: Failed to reject clip.mp4']);
    expect(host.player?.name).toBe('clip.mp4');
  });

  it('ignores a second action while one runs, and does nothing without a clip', async () => {
    disk.setFile(`${folder}/clip.mp4`, 'mine').setFile(`${folder}/b.mp4`, 'b');
    const host = new TestHost(['clip.mp4', 'b.mp4']);
    const open = disk.hold('rename');
    const first = moveVideoFromFooter(host, `${folder}/reject`, 'reject');
    await vi.waitFor(() => expect(disk.dirs.has(`${folder}/reject`)).toBe(true));
    host.player = host.videos[1]!;
    await moveVideoFromFooter(host, `${folder}/reject`, 'reject');
    open();
    await first;
    expect(disk.list(`${folder}/reject`)).toEqual([`${folder}/reject/clip.mp4`]);
    host.player = null;
    await moveVideoFromFooter(host, `${folder}/reject`, 'reject');
    expect(disk.list(`${folder}/reject`)).toHaveLength(1);
  });
});

describe('startSortingSession', () => {
  it('opens the player on a clip and starts the session, or does nothing with none shown', () => {
    const host = new TestHost(['a.mp4']);
    host.player = null;
    host.session = false;
    startSortingSession(host);
    expect([host.playerVideo()?.name, host.session]).toEqual(['a.mp4', true]);
    const empty = new TestHost([]);
    empty.session = false;
    startSortingSession(empty);
    expect([empty.playerVideo(), empty.session]).toEqual([null, false]);
  });
});
