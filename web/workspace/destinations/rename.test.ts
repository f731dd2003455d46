// renameVideo against files in memory: refusals in the dialog, the no-replace
// rename, the entry replaced in the list, the player closed and opened again.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activityStore } from '../../folder-data';
import { MemoryFs } from '../../folder-data/memory-fs.test-support';
import { installFakeBridge, type FakeBridge } from '../../platform/fake';
import { createVideoEntry } from '../video-entry';
import { renameVideo, type RenameHost } from './rename';
import { forbiddenNameMessage } from './rename-rules';

const toasts = vi.hoisted(() => [] as string[]);
vi.mock('svelte-sonner', () => ({
  toast: {
    success: (text: string) => toasts.push(`success: ${text}`),
    error: (text: string) => toasts.push(`error: ${text}`),
  },
}));

const folder = '/home/ana/clips';
let bridge: FakeBridge;
let disk: MemoryFs;
let errors: ReturnType<typeof vi.spyOn>;

function host(name = 'a.b.mp4', text = 'new name') {
  const clip = createVideoEntry(name, `${folder}/${name}`);
  disk.setFile(clip.path, 'clip');
  const other = createVideoEntry('other.mp4', `${folder}/other.mp4`);
  const view: RenameHost & { opened: string[] } = {
    folderPath: `${folder}/`,
    videos: [other, clip],
    playerVideo: clip,
    playerIndex: 3,
    footerBusy: false,
    renameDialog: { open: true, text, error: '' },
    opened: [],
    openPlayer(entry) {
      this.opened.push(entry.path);
      this.playerVideo = entry;
      this.playerIndex = 3;
    },
  };
  return { view, clip };
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));
const renames = () => bridge.callsTo('plugin:fs|rename');

beforeEach(() => {
  bridge = installFakeBridge();
  disk = new MemoryFs(bridge).addDir(folder);
  activityStore.recent = [];
  toasts.length = 0;
  errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => vi.restoreAllMocks());

describe('renameVideo', () => {
  it('renames without replacing, replaces the entry, logs it and reopens the player', async () => {
    const { view, clip } = host('a.b.mp4', '  best take ');
    const event = new Event('submit', { cancelable: true });
    const release = disk.hold('rename');
    const running = renameVideo(view, event);
    await settled();
    // While the file moves: busy, dialog and player closed.
    expect(event.defaultPrevented).toBe(true);
    expect([view.footerBusy, view.renameDialog.open, view.playerVideo, view.playerIndex]).toEqual([
      true,
      false,
      null,
      null,
    ]);
    release();
    await running;
    await settled();
    expect(renames().map((c) => c.args)).toEqual([
      { oldPath: `${folder}/a.b.mp4`, newPath: `${folder}/best take.mp4`, noReplace: true },
    ]);
    expect(view.videos.map((video) => [video.name, video.path])).toEqual([
      ['other.mp4', `${folder}/other.mp4`],
      ['best take.mp4', `${folder}/best take.mp4`],
    ]);
    expect(view.videos[1]).toEqual({ ...clip, name: 'best take.mp4', path: `${folder}/best take.mp4` });
    expect(view.playerVideo).toBe(view.videos[1]);
    expect(disk.text(`${folder}/best take.mp4`)).toBe('clip');
    expect(view.footerBusy).toBe(false);
    expect(view.opened).toEqual([`${folder}/best take.mp4`]);
    expect(activityStore.recent[0]).toMatchObject({
      action: 'rename',
      object: 'best take.mp4',
      from: `${folder}/a.b.mp4`,
      to: `${folder}/best take.mp4`,
      message: 'Renamed a.b.mp4 to best take.mp4',
      level: 'info',
    });
  });

  it.each([
    ['a colon', 'x:y', forbiddenNameMessage],
    ['a name in use', 'taken', 'A file with that name already exists'],
  ])('keeps the dialog open with its error for %s', async (_, text, error) => {
    disk.setFile(`${folder}/taken.mp4`, 'other');
    const { view, clip } = host('a.b.mp4', text);
    await renameVideo(view);
    expect(view.renameDialog).toEqual({ open: true, text, error });
    expect([view.footerBusy, view.playerVideo, clip.name]).toEqual([false, clip, 'a.b.mp4']);
    expect(renames()).toHaveLength(0);
  });

  it('closes the dialog and does nothing else for the same name', async () => {
    const { view } = host('a.b.mp4', ' a.b ');
    await renameVideo(view);
    expect(view.renameDialog.open).toBe(false);
    expect(bridge.calls).toHaveLength(0);
  });

  it.each([
    ['a blank name', (view: RenameHost) => (view.renameDialog.text = '   ')],
    ['a footer move running', (view: RenameHost) => (view.footerBusy = true)],
    ['no clip in the player', (view: RenameHost) => (view.playerVideo = null)],
  ])('does nothing with %s', async (_, setUp) => {
    const { view } = host();
    setUp(view);
    await renameVideo(view);
    expect(view.renameDialog.open).toBe(true);
    expect(bridge.calls).toHaveLength(0);
  });

  it('renames once when the dialog is submitted again while the name is being checked', async () => {
    // Enter pressed twice: the second submission comes while the first waits for the existence test.
    const { view } = host('a.b.mp4', 'best');
    const release = disk.hold('exists');
    const first = renameVideo(view);
    const second = renameVideo(view);
    release();
    await Promise.all([first, second]);
    await settled();
    expect(renames()).toHaveLength(1);
    expect(errors).not.toHaveBeenCalled();
    expect(view.playerVideo?.path).toBe(`${folder}/best.mp4`);
    expect(view.opened).toEqual([`${folder}/best.mp4`]);
    expect(view.footerBusy).toBe(false);
  });

  it('keeps a file that takes the name after the check and reopens the player on the unchanged clip', async () => {
    const { view, clip } = host('noext', 'late');
    const release = disk.hold('rename');
    const running = renameVideo(view);
    await settled();
    disk.setFile(`${folder}/late`, 'someone else');
    release();
    await running;
    expect(disk.text(`${folder}/late`)).toBe('someone else');
    expect(disk.text(`${folder}/noext`)).toBe('clip');
    expect(view.videos[1]).toBe(clip);
    expect([clip.name, clip.path]).toEqual(['noext', `${folder}/noext`]);
    expect(errors).toHaveBeenCalledWith(
      'Failed to rename video:',
      expect.objectContaining({ message: 'File exists (os error 17)' }),
    );
    expect(toasts).toEqual(['error: Failed to rename noext: A file with that name already exists']);
    expect(view.opened).toEqual([`${folder}/noext`]);
    expect(view.footerBusy).toBe(false);
    expect(activityStore.recent).toEqual([]);
  });

  it('keeps the dialog open with the reason when the name cannot be looked up', async () => {
    const { view } = host('a.b.mp4', 'x'.repeat(300));
    const reason = `failed to check ${folder}/${'x'.repeat(300)}.mp4: File name too long (os error 36)`;
    disk.failNext('exists', reason);
    await renameVideo(view);
    expect(view.renameDialog).toMatchObject({ open: true, error: reason });
    expect(view.footerBusy).toBe(false);
    expect(renames()).toHaveLength(0);
  });

  it('tells the user when the system refuses the rename', async () => {
    const { view, clip } = host('a.b.mp4', 'best');
    disk.failNext('rename', 'failed to rename /x: Permission denied (os error 13)');
    await renameVideo(view);
    expect(toasts).toEqual([
      'error: Failed to rename a.b.mp4: failed to rename /x: Permission denied (os error 13)',
    ]);
    expect([view.playerVideo, view.footerBusy, disk.text(clip.path)]).toEqual([clip, false, 'clip']);
  });
});
