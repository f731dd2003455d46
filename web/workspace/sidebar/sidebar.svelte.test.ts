// The sidebar's views with files in memory behind the fake bridge.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTimeZone } from '../../shell/testing/time-zone';
import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/svelte';
import '../../shell/testing/dom-shims';
import { activityStore, defaultFolderIndex, type ActivityEntry, type FolderIndex } from '../../folder-data';
import { MemoryFs } from '../../folder-data/memory-fs.test-support';
import { installFakeBridge, type FakeBridge } from '../../platform/fake';
import { renderWithTooltips } from '../../shell/testing/with-tooltips';
import { TestFolderView } from '../destinations/test-view.test-support.svelte';
import { createVideoEntry, type VideoEntry } from '../video-entry';
import Sidebar from './Sidebar.svelte';
import type { SidebarView } from './sidebar-view';

vi.mock('svelte-sonner', () => ({ toast: { warning: vi.fn() } }));

useTimeZone('Europe/Berlin');

// 2026-12-12 23:59:59 in Berlin.
const late = Date.UTC(2026, 11, 12, 22, 59, 59);
let folderCount = 0;
let folder: string;
let bridge: FakeBridge;
let disk: MemoryFs;
let errors: ReturnType<typeof vi.spyOn>;

function clip(name: string, fields: Partial<VideoEntry> = {}): VideoEntry {
  return { ...createVideoEntry(name, `${folder}/${name}`), ...fields };
}

function sidebar(options: { videos?: VideoEntry[]; derur?: FolderIndex | null; folders?: string[] } = {}) {
  const view = new TestFolderView(folder, options);
  renderWithTooltips(Sidebar, { view });
  return { state: view, calls: view.calls };
}

const field = (label: string) =>
  document.querySelector(`[data-field="${label}"] [data-field-value]`)?.textContent?.trim();
const badges = (selector: string) =>
  [...document.querySelectorAll(`${selector} > span`)].map((badge) => badge.textContent?.trim());
const buttonTexts = () =>
  [...document.querySelectorAll('[data-sidebar] button')].map((b) => b.textContent?.trim());

beforeEach(() => {
  folder = `/home/ana/clips-${++folderCount}`;
  bridge = installFakeBridge();
  disk = new MemoryFs(bridge).addDir(folder);
  bridge.handle('plugin:opener|open_path', () => null);
  bridge.handle('plugin:opener|reveal_item_in_dir', () => null);
  bridge.handle('plugin:clipboard-manager|write_text', () => null);
  activityStore.recent = [];
  errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('clip details', { timeout: 30000 }, () => {
  const detailed = () =>
    clip('beach <b>day</b>.mp4', {
      size: 10_485_760,
      duration: 83.6,
      width: 1920,
      height: 1080,
      modified: late,
      created: late - 86_400_000,
      readOnly: true,
    });

  it("shows the clip's badges, file and media facts, names as text", async () => {
    const entry = detailed();
    const { state } = sidebar({ videos: [entry] });
    state.selectedPath = entry.path;
    await waitFor(() => expect(document.querySelector('[data-clip-details]')).not.toBeNull());
    expect(document.querySelector('[data-clip-details] h2')?.textContent?.trim()).toBe(
      'beach <b>day</b>.mp4',
    );
    expect(document.querySelector('[data-clip-details] b')).toBeNull();
    expect(badges('[data-clip-badges]')).toEqual(['1:24', 'MP4', '1080p', '10.0 MB', 'Read-only']);
    expect([field('Full path'), field('Size'), field('Format')]).toEqual([entry.path, '10.0 MB', 'MP4']);
    expect([field('Modified'), field('Created')]).toEqual([
      'Dec 12, 2026, 11:59 PM',
      'Dec 11, 2026, 11:59 PM',
    ]);
    expect([field('Duration'), field('Resolution'), field('Aspect ratio'), field('Bitrate')]).toEqual([
      '1:24',
      '1920 × 1080',
      '16:9',
      '1.0 Mbps',
    ]);
    expect(buttonTexts().slice(0, 2)).toEqual(['Open video', 'Close']);
  });

  it('shows "—" for what is not known yet and no badges for it', async () => {
    const entry = clip('noext');
    const { state } = sidebar({ videos: [entry] });
    state.selectedPath = entry.path;
    await waitFor(() => expect(field('Size')).toBe('—'));
    expect([field('Format'), field('Modified'), field('Duration'), field('Bitrate')]).toEqual([
      '—',
      '—',
      '—',
      '—',
    ]);
    expect(badges('[data-clip-badges]')).toEqual([]);
  });

  it('opens, closes and acts on the clip, and copies its path with a "Copied!" for 1.5 s', async () => {
    const entry = detailed();
    const { state, calls } = sidebar({ videos: [entry] });
    state.selectedPath = entry.path;
    await fireEvent.click(await screen.findByText('Open video'));
    expect(buttonTexts()[0]).toBe('Close video');
    await fireEvent.click(screen.getByText('Show in File Manager'));
    await fireEvent.click(screen.getByText('Open externally'));
    await fireEvent.click(screen.getByText('Close video'));
    expect(calls).toEqual([`play ${entry.path}`, `reveal ${entry.path}`, `open ${entry.path}`, 'close']);

    vi.useFakeTimers();
    await fireEvent.click(screen.getByText('Copy path'));
    await vi.advanceTimersByTimeAsync(0);
    expect(bridge.callsTo('plugin:clipboard-manager|write_text').map((c) => c.args.text)).toEqual([
      entry.path,
    ]);
    expect(document.querySelector('[data-copy-path]')?.textContent).toBe('Copied!');
    await vi.advanceTimersByTimeAsync(1499);
    expect(document.querySelector('[data-copy-path]')?.textContent).toBe('Copied!');
    await vi.advanceTimersByTimeAsync(1);
    expect(document.querySelector('[data-copy-path]')?.textContent).toBe('Copy path');

    await fireEvent.click(screen.getByText('Close'));
    expect(document.querySelector('[data-folder-overview]')).not.toBeNull();
  });

  it('keeps "Copy path" when the clipboard refuses', async () => {
    bridge.handle('plugin:clipboard-manager|write_text', () => {
      throw 'no clipboard';
    });
    const entry = detailed();
    const { state } = sidebar({ videos: [entry] });
    state.selectedPath = entry.path;
    await fireEvent.click(await screen.findByText('Copy path'));
    await waitFor(() => expect(errors).toHaveBeenCalledWith('Failed to copy path:', 'no clipboard'));
    expect(document.querySelector('[data-copy-path]')?.textContent).toBe('Copy path');
  });
});

describe('folder details', { timeout: 30000 }, () => {
  it('shows a rejects folder not created yet, and its counts once it exists', async () => {
    const { state } = sidebar();
    state.selectedFolder = `${folder}/reject`;
    await waitFor(() => expect(badges('[data-folder-badges]')).toEqual(['Rejects', 'Not created yet']));
    expect(field('Status')).toBe("Folder doesn't exist yet");
    expect([field('Path'), field('Relative')]).toEqual([`${folder}/reject`, '/reject']);
    expect(buttonTexts()).not.toContain('Set as rejects folder');

    await fireEvent.click(screen.getByText('Open folder'));
    await waitFor(() => expect(disk.dirs.has(`${folder}/reject`)).toBe(true));
    disk.setFile(`${folder}/reject/a.mp4`, 'x').addDir(`${folder}/reject/old`);
    state.videos = [clip('b.mp4')];
    await waitFor(() => expect([field('Total Files'), field('Subfolders')]).toEqual(['1', '1']));
    expect(badges('[data-folder-badges]')).toEqual(['Rejects']);
  });

  it('marks and unmarks a folder and offers it as rejects folder and in a new tab', async () => {
    disk.addDir(`${folder}/Keep`);
    const { state, calls } = sidebar({ folders: [`${folder}/Keep`] });
    state.selectedFolder = `${folder}/Keep`;
    await fireEvent.click(await screen.findByText('Mark as destination'));
    await waitFor(() => expect(badges('[data-folder-badges]')).toEqual(['Destination']));
    expect(state.derur?.destinationFolders).toEqual({ '/Keep': {} });
    await fireEvent.click(screen.getByText('Unmark as destination'));
    await waitFor(() => expect(screen.queryByText('Mark as destination')).not.toBeNull());
    await fireEvent.click(screen.getByText('Open in new tab'));
    await fireEvent.click(screen.getByText('Reveal in file manager'));
    expect(calls).toEqual([`tab ${folder}/Keep`]);
    await waitFor(() =>
      expect(bridge.callsTo('plugin:opener|reveal_item_in_dir').map((c) => c.args.path)).toEqual([
        `${folder}/Keep`,
      ]),
    );
    await fireEvent.click(screen.getByText('Set as rejects folder'));
    await waitFor(() => expect(badges('[data-folder-badges]')).toEqual(['Rejects']));
    await fireEvent.click(screen.getByText('Close'));
    expect(state.selectedFolder).toBeNull();
  });

  it("shows an outside folder's plain path as its relative path", async () => {
    const { state } = sidebar({
      derur: { ...defaultFolderIndex(0), destinationFolders: { 'file:///mnt/archive': {} } },
    });
    state.selectedFolder = '/mnt/archive';
    await waitFor(() => expect(badges('[data-folder-badges]')).toEqual(['Destination', 'Not created yet']));
    expect(field('Relative')).toBe('/mnt/archive');
  });
});

describe('overview', { timeout: 30000 }, () => {
  const entries: ActivityEntry[] = [
    {
      timestamp: late,
      action: 'sort',
      object: 'a.mp4',
      from: '/c/a.mp4',
      to: '/c/Keep/a.mp4',
      message: 'Sorted a.mp4 into /Keep',
      level: 'info',
    },
    { timestamp: late - 3_600_000, action: 'connect', message: 'Connected destination folder <i>Keep</i>' },
  ];

  it("shows the folder's clips by type and its index data, and disconnects a listed key at once", async () => {
    const derur = {
      ...defaultFolderIndex(late),
      totalVideos: 3,
      totalFolders: 0,
      rejectDirectory: '/Bin',
      destinationFolders: { '/Keep/Best': {}, 'file:///mnt/archive': {} },
    };
    disk.setFile(`${folder}/.velmarinth.derur`, JSON.stringify(derur));
    const { state } = sidebar({ videos: [clip('a.mp4'), clip('b.mp4'), clip('c.mkv')], derur });
    expect(document.querySelector('[data-file-count]')?.textContent).toBe('3 files');
    expect(badges('[data-extension-badges]')).toEqual(['mp4 (2)', 'mkv (1)']);

    await fireEvent.click(document.querySelector('[data-overview-section="Index data"]')!);
    const data = await waitFor(() => document.querySelector<HTMLElement>('[data-index-data]')!);
    const line = (name: string) => data.querySelector(`[data-index-line="${name}"]`)?.textContent?.trim();
    expect(document.querySelector('[data-folder-overview]')?.textContent).toContain(
      'saved in a folder-local .velmarinth.derur file',
    );
    expect([line('totalVideos'), line('totalFolders'), line('rejects')]).toEqual([
      'Total videos: 3',
      'Total folders: 0',
      'Rejects folder: /Bin',
    ]);
    expect([line('firstIndexed'), line('lastIndexed')]).toEqual([
      'First Indexed: 12/12/2026 23:59',
      'Last Indexed: 12/12/2026 23:59',
    ]);
    expect(line('destinations')).toBe('Destination folders: 2');
    await fireEvent.click(data.querySelector('[data-index-line="destinations"]')!);
    const keys = await waitFor(() => {
      const list = [...data.querySelectorAll('[data-destination-keys] button')];
      if (list.length === 0) throw new Error('no keys');
      return list;
    });
    expect(keys.map((key) => key.textContent?.trim())).toEqual(['Keep/Best', '/mnt/archive']);
    await fireEvent.click(keys[0]!);
    await waitFor(() => expect(state.derur?.destinationFolders).toEqual({ 'file:///mnt/archive': {} }));
  });

  it('lists the activity newest first with its times, filters it, and opens the log', async () => {
    activityStore.recent = entries;
    sidebar();
    await fireEvent.click(document.querySelector('[data-overview-section="Activity log"]')!);
    await waitFor(() => expect(document.querySelectorAll('[data-activity-row]')).toHaveLength(2));
    expect(document.querySelector('[data-folder-overview]')?.textContent).toContain(
      'logged in a folder-local .velmarinth.log file',
    );
    const rows = () =>
      [...document.querySelectorAll('[data-activity-row]')].map((row) => [
        row.querySelector('[data-activity-time]')?.textContent?.trim(),
        row.querySelector('[data-activity-text]')?.textContent?.trim(),
      ]);
    expect(rows()).toEqual([
      ['23:59', 'Sorted file'],
      ['22:59', 'Connected destination folder <i>Keep</i>'],
    ]);
    expect(document.querySelector('[data-activity-list] i')).toBeNull();

    await fireEvent.click(document.querySelector('[data-activity-filter]')!);
    const sort = await screen.findByRole('button', { name: 'sort' });
    await fireEvent.click(sort);
    await waitFor(() => expect(rows()).toEqual([['22:59', 'Connected destination folder <i>Keep</i>']]));
    for (const item of screen.getAllByRole('button').filter((b) => b.hasAttribute('data-toggle-group-item')))
      if (item.getAttribute('data-state') === 'on') await fireEvent.click(item);
    // Every toggle off shows every entry, as every toggle on does.
    await waitFor(() => expect(rows()).toHaveLength(2));
    await fireEvent.click(screen.getByRole('button', { name: 'delete' }));
    await waitFor(() =>
      expect(document.querySelector('[data-activity-empty]')?.textContent).toBe('No activity found'),
    );

    await fireEvent.click(screen.getByText('Open logs'));
    await waitFor(() =>
      expect(bridge.callsTo('plugin:opener|open_path').map((c) => c.args.path)).toEqual([
        `${folder}/.velmarinth.log`,
      ]),
    );
  });

  it("shows a folder name that is not UTF-8 with U+FFFD on its button, and opens the folder's own path", async () => {
    // The byte 0xFF of a name reaches the page as its escape character U+EFFF.
    folder = '/home/ana/bad\uEFFFclips';
    disk.addDir(folder);
    bridge.handle('plugin:opener|open_path', () => null);
    sidebar();
    const button = document.querySelector<HTMLElement>('[data-open-folder]')!;
    expect(button.textContent?.trim()).toBe('/home/ana/bad\uFFFDclips');
    await fireEvent.click(button);
    await waitFor(() => expect(bridge.callsTo('plugin:opener|open_path')).toHaveLength(1));
    expect(bridge.callsTo('plugin:opener|open_path').map((c) => c.args.path)).toEqual([folder]);
  });

  it('shows keys and log entries that are not UTF-8 with U+FFFD, and disconnects the key as stored', async () => {
    // The byte 0xE9 of a name reaches the page, and the files, as its escape character U+EFE9.
    const derur = {
      ...defaultFolderIndex(late),
      rejectDirectory: '/Bin\uEFE9',
      destinationFolders: { '/caf\uEFE9': {}, '/Keep': {} },
    };
    disk.setFile(`${folder}/.velmarinth.derur`, JSON.stringify(derur));
    activityStore.recent = [
      {
        timestamp: late,
        action: 'rename',
        object: 'b.mp4',
        from: `${folder}/caf\uEFE9.mp4`,
        to: `${folder}/b.mp4`,
        message: 'Renamed caf\uEFE9.mp4 to b.mp4',
        level: 'info',
      },
    ];
    const { state } = sidebar({ derur });
    await fireEvent.click(document.querySelector('[data-overview-section="Index data"]')!);
    await fireEvent.click(document.querySelector('[data-overview-section="Activity log"]')!);
    const data = await waitFor(() => document.querySelector<HTMLElement>('[data-index-data]')!);
    expect(data.querySelector('[data-index-line="rejects"]')?.textContent?.trim()).toBe(
      'Rejects folder: /Bin\uFFFD',
    );
    await fireEvent.click(data.querySelector('[data-index-line="destinations"]')!);
    const key = await waitFor(() => data.querySelector<HTMLElement>('[data-destination-keys] button')!);
    expect([key.textContent?.trim(), key.title]).toEqual(['caf\uFFFD', '/caf\uFFFD']);

    const text = await waitFor(() => document.querySelector<HTMLElement>('[data-activity-text]')!);
    expect(text.textContent).toBe('Renamed caf\uFFFD.mp4 to b.mp4');
    await fireEvent.pointerEnter(text);
    await fireEvent.focus(text);
    const tip = await waitFor(() => {
      const found = [...document.querySelectorAll('[data-tooltip-content]')].find((t) =>
        t.textContent?.includes('from'),
      );
      if (!found) throw new Error('no tooltip');
      return found;
    });
    expect(tip.textContent).toContain('Renamed caf\uFFFD.mp4 to b.mp4');
    expect(tip.textContent).toContain(`${folder}/caf\uFFFD.mp4`);
    expect(document.querySelector('[data-folder-overview]')?.textContent).not.toMatch(/[\uEF80-\uEFFF]/);

    await fireEvent.click(key);
    await waitFor(() => expect(state.derur?.destinationFolders).toEqual({ '/Keep': {} }));
  });

  it('shows "Scanning for videos..." while the folder is listed', async () => {
    const { state } = sidebar();
    state.scanning = true;
    await waitFor(() => expect(screen.queryByText('Scanning for videos...')).not.toBeNull());
  });
});
