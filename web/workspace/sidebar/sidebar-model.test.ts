import { describe, expect, it } from 'vitest';
import { useTimeZone } from '../../shell/testing/time-zone';
import { defaultFolderIndex, type ActivityEntry, type FolderIndex } from '../../folder-data';
import {
  activityRow,
  allActivityActions,
  filteredActivity,
  indexData,
  relativeShown,
  shownKey,
  sidebarState,
} from './sidebar-model';

useTimeZone('Europe/Berlin');

// 2026-12-12 23:59:59 in Berlin.
const late = Date.UTC(2026, 11, 12, 22, 59, 59);

describe('sidebarState', () => {
  it.each([
    [{ selectedVideo: {}, selectedFolder: '/f', scanning: true }, 'clip'],
    [{ selectedVideo: null, selectedFolder: '/f', scanning: true }, 'folder'],
    [{ selectedVideo: null, selectedFolder: null, scanning: true }, 'scanning'],
    [{ selectedVideo: null, selectedFolder: null, scanning: false }, 'overview'],
  ])('%o shows %s', (view, state) => {
    expect(sidebarState(view)).toBe(state);
  });
});

describe('keys as shown', () => {
  it.each([
    ['/Keep/Best', 'Keep/Best'],
    ['/', '/'],
    ['file:///mnt/archive', '/mnt/archive'],
    ['file:///', '/'],
    ['D:/Archive', 'D:/Archive'],
    ['Keep', 'Keep'],
    ['/<b>x</b>', '<b>x</b>'],
  ])('%j shows as %j', (key, shown) => {
    expect(shownKey(key)).toBe(shown);
  });

  it.each([
    ['/clips/Keep/A', '/Keep/A'],
    ['/clips/', '/'],
    ['/mnt/archive', '/mnt/archive'],
  ])('%s is %s relative to /clips', (path, shown) => {
    expect(relativeShown('/clips', path)).toBe(shown);
  });
});

describe('indexData', () => {
  const record = (members: Partial<Record<keyof FolderIndex, unknown>>) =>
    ({ ...defaultFolderIndex(late), ...members }) as FolderIndex;

  it.each<[string, FolderIndex | null, Partial<ReturnType<typeof indexData>>]>([
    [
      'no record',
      null,
      {
        totalVideos: 'N/A',
        totalFolders: 'N/A',
        rejectsKey: '/reject',
        destinationKeys: [],
        firstIndexed: 'N/A',
        lastIndexed: 'N/A',
      },
    ],
    [
      'a written record',
      record({ totalVideos: 0, totalFolders: 3, destinationFolders: { '/b': {}, '/a': {} } }),
      {
        totalVideos: '0',
        totalFolders: '3',
        destinationKeys: ['/b', '/a'],
        firstIndexed: '12/12/2026 23:59',
        lastIndexed: '12/12/2026 23:59',
      },
    ],
    [
      'a hand-edited record',
      record({
        totalVideos: '7',
        rejectDirectory: 5,
        firstIndexed: 0,
        lastIndexed: 'soon',
        destinationFolders: null,
      }),
      {
        totalVideos: 'N/A',
        rejectsKey: '/reject',
        destinationKeys: [],
        firstIndexed: 'N/A',
        lastIndexed: 'N/A',
      },
    ],
  ])('%s', (_, derur, lines) => {
    expect(indexData(derur)).toMatchObject(lines);
  });
});

describe('the activity list', () => {
  const entries = [
    {
      timestamp: late,
      action: 'sort',
      message: 'Sorted a.mp4 into /Keep',
      from: '/c/a.mp4',
      to: '/c/Keep/a.mp4',
    },
    { timestamp: late - 60_000, action: 'connect', message: 'Connected destination folder Keep' },
    { timestamp: late - 120_000, action: 'rename', message: 'Renamed a to b', from: '/c/a' },
  ] as ActivityEntry[];

  it.each([
    [[], [0, 1, 2]],
    [allActivityActions, [0, 1, 2]],
    [
      ['connect', 'rename'],
      [1, 2],
    ],
    [['delete'], []],
  ])('with the filter %j shows %j', (filter, shown) => {
    expect(filteredActivity(entries, filter)).toEqual(shown.map((i) => entries[i]));
  });

  it('reads "Sorted file" for a sort, with the message and both paths in its tooltip', () => {
    expect(activityRow(entries[0]!)).toEqual({
      time: '23:59',
      when: 'December 12th, 2026 at 11:59:59 PM GMT+1',
      text: 'Sorted file',
      message: 'Sorted a.mp4 into /Keep',
      from: '/c/a.mp4',
      to: '/c/Keep/a.mp4',
    });
    expect(activityRow(entries[2]!)).toMatchObject({ text: 'Renamed a to b', from: null, to: null });
  });

  it('shows an entry without a valid time or with odd members without failing', () => {
    const odd = {
      timestamp: 'noon',
      action: 'view',
      message: { html: '<b>x</b>' },
    } as unknown as ActivityEntry;
    expect(activityRow(odd)).toEqual({
      time: '--:--',
      when: null,
      text: '{"html":"<b>x</b>"}',
      message: '{"html":"<b>x</b>"}',
      from: null,
      to: null,
    });
    expect(activityRow({ action: 'connect' } as ActivityEntry)).toMatchObject({ time: '--:--', text: '' });
  });
});
