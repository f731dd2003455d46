import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../platform/fake';
import type { ActivityEntry, ActivityInput } from './activity-entry';
import { appendActivity, loadRecentActivity, readActivityTail, writeActivityEntry } from './activity-log';
import { activityStore } from './activity-store.svelte';
import { MemoryFs } from './memory-fs.test-support';

const folder = '/home/ana/clips';
const logPath = `${folder}/.velmarinth.log`;
const reject = (name: string): ActivityInput => ({
  action: 'reject',
  object: name,
  from: `${folder}/${name}`,
  to: `${folder}/reject/${name}`,
  message: `Rejected ${name}`,
  level: 'info',
});
const line = (n: number, pad = '') => `{"timestamp":${n},"action":"sort","message":"${pad}"}\n`;
const stamps = (entries: ActivityEntry[]) => entries.map((e) => e.timestamp);

let disk: MemoryFs;
let warnings: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  disk = new MemoryFs(installFakeBridge()).addDir(folder);
  activityStore.recent = [];
  activityStore.folder = null;
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(1000);
  warnings = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('appendActivity', () => {
  it('creates the log with one line and puts the entry at the front of the list', async () => {
    activityStore.recent = [{ timestamp: 1, action: 'view' }];
    await appendActivity(`${folder}/`, reject('a.mp4'));
    expect(disk.text(logPath)).toBe(
      '{"timestamp":1000,"action":"reject","object":"a.mp4","from":"/home/ana/clips/a.mp4",' +
        '"to":"/home/ana/clips/reject/a.mp4","message":"Rejected a.mp4","level":"info"}\n',
    );
    expect(stamps(activityStore.recent)).toEqual([1000, 1]);
  });

  it('writes entries in call order, across folders, stamped when handed over', async () => {
    disk.addDir('/other');
    const release = disk.hold('write_text_file');
    const first = appendActivity(folder, reject('a.mp4'));
    vi.setSystemTime(2000);
    const second = appendActivity('/other', reject('b.mp4'));
    vi.setSystemTime(3000);
    const third = appendActivity(folder, reject('c.mp4'));
    release();
    await Promise.all([first, second, third]);
    expect(stamps(activityStore.recent)).toEqual([3000, 2000, 1000]);
    expect(disk.text(logPath)?.split('\n').length).toBe(3);
  });

  it('drops the oldest entry from the list, not from the file, past 50', async () => {
    activityStore.recent = Array.from({ length: 50 }, (_, i) => ({ timestamp: 50 - i, action: 'view' }));
    await appendActivity(folder, reject('a.mp4'));
    expect(activityStore.recent).toHaveLength(50);
    expect(activityStore.recent[0]?.timestamp).toBe(1000);
    expect(activityStore.recent[49]?.timestamp).toBe(2);
  });

  it('warns and leaves the list alone when the log cannot be written; the next append still runs', async () => {
    disk.readOnly.add(folder);
    await appendActivity(folder, reject('a.mp4'));
    expect(warnings).toHaveBeenCalledWith('Failed to write activity log:', expect.any(Error));
    expect(activityStore.recent).toEqual([]);
    disk.readOnly.delete(folder);
    await appendActivity(folder, reject('b.mp4'));
    expect(activityStore.recent.map((e) => e.object)).toEqual(['b.mp4']);
  });

  it('starts a new line after a line cut short by a crash', async () => {
    disk.setFile(logPath, `${line(1)}{"timestamp":2,"act`);
    await appendActivity(folder, { action: 'connect', object: 'Keep', level: 'info' });
    expect(disk.text(logPath)).toBe(
      `${line(1)}{"timestamp":2,"act\n{"timestamp":1000,"action":"connect","object":"Keep","level":"info"}\n`,
    );
    expect(stamps(await readActivityTail(folder))).toEqual([1000, 1]);
  });
});

describe('rotation', () => {
  const logOf = (size: number) => {
    const head = line(1);
    return head + 'x'.repeat(size - head.length - 1) + '\n';
  };

  it('keeps a log of exactly 5 MiB', async () => {
    disk.setFile(logPath, logOf(5_242_880));
    await writeActivityEntry(folder, reject('a.mp4'));
    expect(disk.files.has(`${logPath}.1`)).toBe(false);
    expect(disk.files.get(logPath)?.length).toBeGreaterThan(5_242_880);
  });

  it('sets a log one byte larger aside, replacing the older one, and starts a new log', async () => {
    disk.setFile(`${logPath}.1`, 'older');
    const big = logOf(5_242_881);
    disk.setFile(logPath, big);
    const entry = await writeActivityEntry(folder, reject('a.mp4'));
    expect(disk.text(`${logPath}.1`)).toBe(big);
    expect(disk.text(logPath)).toBe(`${JSON.stringify(entry)}\n`);
  });

  it('fails the append and keeps the log when the rename fails', async () => {
    disk.setFile(logPath, logOf(5_242_881));
    disk.failNext('rename', 'Device or resource busy (os error 16)');
    await appendActivity(folder, reject('a.mp4'));
    expect(warnings).toHaveBeenCalledWith('Failed to write activity log:', expect.any(Error));
    expect(disk.files.get(logPath)?.length).toBe(5_242_881);
  });
});

describe('reading the tail', () => {
  it('answers an empty list for a missing or empty log', async () => {
    expect(await readActivityTail(folder)).toEqual([]);
    disk.setFile(logPath, '');
    expect(await readActivityTail(folder)).toEqual([]);
  });

  it('reads a log of 64 KiB whole and drops the first line of a longer one', async () => {
    const first = line(1);
    const rest = Array.from({ length: 10 }, (_, i) => line(i + 2)).join('');
    const filler = line(0, 'y'.repeat(65_536 - first.length - rest.length - line(0).length));
    disk.setFile(logPath, first + filler + rest);
    expect(disk.files.get(logPath)?.length).toBe(65_536);
    expect(stamps(await readActivityTail(folder)).slice(-2)).toEqual([0, 1]);

    disk.setFile(logPath, `{"pad":1,${first.slice(1)}${filler}${rest}`);
    expect(stamps(await readActivityTail(folder)).slice(-2)).toEqual([2, 0]);
  });

  it('holds the 50 newest of 200 entries, newest first', async () => {
    disk.setFile(logPath, Array.from({ length: 200 }, (_, i) => line(i)).join(''));
    expect(stamps(await readActivityTail(folder))).toEqual(Array.from({ length: 50 }, (_, i) => 199 - i));
  });

  it('reads the same entries when the plug-in answers short reads', async () => {
    disk.setFile(logPath, Array.from({ length: 3000 }, (_, i) => line(i)).join(''));
    const whole = await readActivityTail(folder);
    disk.maxReadBytes = 1000;
    expect(await readActivityTail(folder)).toEqual(whole);
    disk.maxReadBytes = 0;
    expect(await readActivityTail(folder)).toEqual([]);
    expect(disk.openHandles()).toBe(0);
  });

  it('closes the log and keeps the list when a step of the read fails', async () => {
    disk.setFile(logPath, line(5));
    activityStore.recent = [{ timestamp: 9, action: 'view' }];
    disk.failNext('seek', 'Input/output error (os error 5)');
    await expect(loadRecentActivity(folder)).rejects.toThrow('Input/output error (os error 5)');
    expect(disk.openHandles()).toBe(0);
    expect(stamps(activityStore.recent)).toEqual([9]);
  });
});

describe('loadRecentActivity', () => {
  it('replaces the list with the folder log, and drops a load overtaken by a newer one', async () => {
    disk.setFile(logPath, line(1));
    disk.setFile('/b/.velmarinth.log', line(2));
    const release = disk.hold('stat', logPath);
    const older = loadRecentActivity(folder);
    const newer = loadRecentActivity('/b');
    release();
    await Promise.all([older, newer]);
    expect(stamps(activityStore.recent)).toEqual([2]);
    expect(activityStore.folder).toBe('/b');
  });

  it('keeps an entry written while the log is being read', async () => {
    disk.setFile(logPath, line(1));
    // The load has read the log and waits to close it while the entry is written.
    const release = disk.hold('close');
    const load = loadRecentActivity(folder);
    const append = appendActivity(folder, reject('a.mp4'));
    await new Promise((resolve) => setTimeout(resolve, 20));
    release();
    await Promise.all([load, append]);
    expect(activityStore.recent.map((e) => e.object ?? e.timestamp)).toEqual(['a.mp4', 1]);
  });

  it("leaves another folder's entries out of the list", async () => {
    disk.setFile(logPath, line(1)).addDir('/b');
    await loadRecentActivity(folder);
    await appendActivity('/b', reject('b.mp4'));
    await appendActivity(`${folder}/`, reject('a.mp4'));
    expect(activityStore.recent.map((e) => e.object ?? e.timestamp)).toEqual(['a.mp4', 1]);
    expect(new TextDecoder().decode(disk.files.get('/b/.velmarinth.log'))).toContain('b.mp4');
  });
});
