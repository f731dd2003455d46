// The folder index file and the activity log on real files, through the
// program's own file-access plug-in.
import { execFileSync } from 'node:child_process';
import {
  closeSync,
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  rmSync,
  openSync,
  statSync,
  symlinkSync,
  writeFileSync,
  writeSync,
} from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { indexFileMembers, startApp, tempFolder, type App } from './harness';
import { entryValue, pageBundle, runInEntry } from './page-bundle';

describe('folder data on real files', () => {
  let app: App;
  const folders: string[] = [];
  const folder = (name: string) => {
    const path = tempFolder(name);
    folders.push(path);
    return path;
  };

  /** Runs one folder-data operation in the page; answers its value or its error text. */
  const run = <T>(operation: string, ...args: unknown[]) =>
    runInEntry<T>(app, '__folderDataTest', operation, args);
  const value = <T>(operation: string, ...args: unknown[]) =>
    entryValue<T>(app, '__folderDataTest', operation, args);

  let fsBuilt = false;
  beforeAll(async () => {
    const bundle = await pageBundle('e2e/folder-data-entry.ts');
    app = await startApp();
    await app.script(bundle);
    fsBuilt = (await app.call('plugin:fs|exists', { path: '/' })).ok;
  });
  /** A test that needs the file-access plug-in; skipped while it is not in the build. */
  const fsIt = (name: string, body: () => Promise<void>) =>
    it(name, async (context) => {
      if (!fsBuilt) {
        context.skip();
        return;
      }
      await body();
    });
  afterAll(async () => {
    await app?.quit();
    for (const path of folders) rmSync(path, { recursive: true, force: true });
  });

  const entryLine = (n: number) => `${JSON.stringify({ timestamp: n, action: 'sort', level: 'info' })}\n`;
  const logOfSize = (size: number) => {
    const head = entryLine(1);
    return head + 'x'.repeat(size - head.length - 1) + '\n';
  };

  fsIt('keeps a log of exactly 5 MiB and sets one byte more aside before the next entry', async () => {
    const exact = folder('log-exact');
    writeFileSync(join(exact, '.velmarinth.log'), logOfSize(5_242_880));
    await value('appendActivity', exact, { action: 'reject', object: 'a.mp4', level: 'info' });
    expect(existsSync(join(exact, '.velmarinth.log.1'))).toBe(false);
    expect(statSync(join(exact, '.velmarinth.log')).size).toBeGreaterThan(5_242_880);

    const over = folder('log-over');
    writeFileSync(join(over, '.velmarinth.log.1'), 'older');
    writeFileSync(join(over, '.velmarinth.log'), logOfSize(5_242_881));
    await value('appendActivity', over, { action: 'reject', object: 'b.mp4', level: 'info' });
    expect(statSync(join(over, '.velmarinth.log.1')).size).toBe(5_242_881);
    const fresh = readFileSync(join(over, '.velmarinth.log'), 'utf8');
    expect(fresh.split('\n')).toHaveLength(2);
    expect(JSON.parse(fresh)).toMatchObject({ action: 'reject', object: 'b.mp4', level: 'info' });
    expect(Object.keys(JSON.parse(fresh) as object)[0]).toBe('timestamp');
  });

  fsIt('starts an entry on its own line after a line cut short', async () => {
    const dir = folder('log-cut');
    writeFileSync(join(dir, '.velmarinth.log'), `${entryLine(1)}{"timestamp":2,"act`);
    await value('appendActivity', dir, { action: 'connect', object: 'Keep', level: 'info' });
    const lines = readFileSync(join(dir, '.velmarinth.log'), 'utf8').split('\n');
    expect(lines).toHaveLength(4);
    expect(lines[1]).toBe('{"timestamp":2,"act');
    expect(JSON.parse(lines[2]!)).toMatchObject({ action: 'connect', object: 'Keep' });
    const entries = await value<{ timestamp: number }[]>('readActivityTail', dir, 50);
    expect(entries).toHaveLength(2);
  });

  fsIt('reads the last 64 KiB of a log, dropping its first, partial line', async () => {
    const dir = folder('log-tail');
    const lines = Array.from({ length: 2000 }, (_, i) => entryLine(i)).join('');
    writeFileSync(join(dir, '.velmarinth.log'), lines);
    const entries = await value<{ timestamp: number }[]>('readActivityTail', dir, 5000);
    const start = lines.length - 65_536;
    const firstWhole = lines.indexOf('\n', start) + 1;
    const expected = lines.slice(firstWhole).split('\n').filter(Boolean).length;
    expect(entries).toHaveLength(expected);
    expect(entries[0]?.timestamp).toBe(1999);
    expect(entries.at(-1)?.timestamp).toBe(2000 - expected);

    await value('loadRecentActivity', dir);
    const recent = await app.script<{ timestamp: number }[]>('return window.__folderDataTest.recent()');
    expect(recent.map((e) => e.timestamp)).toEqual(Array.from({ length: 50 }, (_, i) => 1999 - i));
  });

  fsIt('keeps every change of a folder made at once through links and its real path', async () => {
    const root = folder('index-spellings');
    const real = join(root, 'real');
    const link = join(root, 'link');
    mkdirSync(real);
    symlinkSync(real, link);
    symlinkSync('.', join(real, 'self'));
    const indexPath = join(real, '.velmarinth.derur');
    writeFileSync(indexPath, JSON.stringify({ totalVideos: 2, totalFolders: 1, kept: 'by hand' }, null, 2));
    // What two tabs of the folder (one opened through the link) and the player do in the same moment.
    const outcomes = await app.asyncScript<string[]>(
      `const done = arguments[arguments.length - 1];
       const [real, link] = arguments;
       const data = window.__folderDataTest;
       Promise.allSettled([
         data.syncFolderIndex(real, { totalVideos: 3, totalFolders: 1 }, { force: true }),
         data.connectDestination(link, '/Keep'),
         data.changeRejectDirectory(real + '/self/', '/Trash'),
         data.connectDestination(real, '/Best'),
       ]).then((all) => done(all.map((o) => o.status)));`,
      real,
      link,
    );
    expect(outcomes).toEqual(['fulfilled', 'fulfilled', 'fulfilled', 'fulfilled']);
    const stored = JSON.parse(readFileSync(indexPath, 'utf8')) as Record<string, unknown>;
    expect(stored).toMatchObject({ totalVideos: 3, kept: 'by hand', rejectDirectory: '/Trash' });
    expect(Object.keys(stored.destinationFolders as object).sort()).toEqual(['/Best', '/Keep']);
    expect(readdirSync(real).sort()).toEqual(['.velmarinth.derur', 'self']);
  });

  fsIt('sets a corrupt index aside and replaces it with the defaults', async () => {
    const dir = folder('index-corrupt');
    // Bytes that are not UTF-8 (and a BOM) must survive in the backup exactly.
    const corrupt = Buffer.from([0xef, 0xbb, 0xbf, ...Buffer.from('{"totalVideos": 3,'), 0xff, 0xfe]);
    writeFileSync(join(dir, '.velmarinth.derur'), corrupt);
    await app.script('window.__folderDataTest.takeConsole()');
    const index = await value<Record<string, unknown>>('syncFolderIndex', `${dir}/`, {
      totalVideos: 2,
      totalFolders: 1,
    });
    const backups = readdirSync(dir).filter((name) => /^\.velmarinth\.derur\.corrupt-\d+$/.test(name));
    expect(backups).toHaveLength(1);
    expect(readFileSync(join(dir, backups[0]!)).equals(corrupt)).toBe(true);
    // Object member order does not survive WebDriver, so the order is checked on the file.
    const text = readFileSync(join(dir, '.velmarinth.derur'), 'utf8');
    const stored = JSON.parse(text) as Record<string, unknown>;
    expect(text).toBe(JSON.stringify(stored, null, 2));
    expect(Object.keys(stored)).toEqual(indexFileMembers);
    expect(stored).toEqual(index);
    expect(stored).toMatchObject({ version: 1, totalVideos: 2, totalFolders: 1, rejectDirectory: '/reject' });
    const messages = await app.script<string[]>('return window.__folderDataTest.takeConsole()');
    expect(messages.some((m) => m.startsWith('Failed to parse .derur, falling back to defaults:'))).toBe(
      true,
    );
    expect(messages.some((m) => m.startsWith('Backed up unreadable .derur to '))).toBe(true);
  });

  // Running as root, a folder without write permission still takes files, so
  // these use places that refuse every user: sysfs takes no new files, and
  // an index path that is a folder can be neither read nor replaced.
  fsIt(
    'reports a failed write and leaves the file system as it was in a folder that takes no files',
    async () => {
      const outcome = await run('syncFolderIndex', '/sys', { totalVideos: 1, totalFolders: 0 });
      expect(outcome.ok).toBe(false);
      expect(String(outcome.value)).toMatch(/^Could not write \.derur: .*\(os error \d+\)$/);
      expect(existsSync('/sys/.velmarinth.derur')).toBe(false);

      await app.script('window.__folderDataTest.takeConsole()');
      await value('appendActivity', '/sys', { action: 'connect', object: 'Keep', level: 'info' });
      const messages = await app.script<string[]>('return window.__folderDataTest.takeConsole()');
      expect(messages.some((m) => m.startsWith('Failed to write activity log:'))).toBe(true);
    },
  );

  fsIt('fails an update whose index path is a folder and leaves that folder alone', async () => {
    const dir = folder('index-is-folder');
    mkdirSync(join(dir, '.velmarinth.derur'));
    writeFileSync(join(dir, '.velmarinth.derur', 'inside'), 'kept');
    const outcome = await run('connectDestination', dir, '/Keep');
    expect(outcome.ok).toBe(false);
    expect(readFileSync(join(dir, '.velmarinth.derur', 'inside'), 'utf8')).toBe('kept');
    expect(readdirSync(dir)).toEqual(['.velmarinth.derur']);
  });

  fsIt(
    'never writes through a link planted at the index or log name to a file outside the folder',
    async () => {
      const root = folder('planted-links');
      const outside = join(root, 'outside');
      const shared = join(root, 'shared');
      mkdirSync(outside);
      mkdirSync(shared);
      writeFileSync(join(outside, 'notes.json'), '{"mine": 1}');
      writeFileSync(join(outside, 'profile.sh'), 'export A=1\n');
      symlinkSync(join(outside, 'notes.json'), join(shared, '.velmarinth.derur'));
      symlinkSync(join(outside, 'profile.sh'), join(shared, '.velmarinth.log'));

      const outcome = await run('syncFolderIndex', shared, { totalVideos: 2, totalFolders: 0 });
      expect(outcome.ok).toBe(false);
      expect(String(outcome.value)).toMatch(/^Could not write \.derur: .*\(os error 40\)$/);
      await app.script('window.__folderDataTest.takeConsole()');
      await value('appendActivity', shared, { action: 'reject', object: 'a.mp4', level: 'info' });
      const messages = await app.script<string[]>('return window.__folderDataTest.takeConsole()');
      expect(messages.some((m) => m.startsWith('Failed to write activity log:'))).toBe(true);

      expect(readFileSync(join(outside, 'notes.json'), 'utf8')).toBe('{"mine": 1}');
      expect(readFileSync(join(outside, 'profile.sh'), 'utf8')).toBe('export A=1\n');
      expect(readdirSync(shared).sort()).toEqual(['.velmarinth.derur', '.velmarinth.log']);
    },
  );

  /** Takes a drive's free space, then its free file slots, until it has none. */
  const fill = (drive: string) => {
    const block = Buffer.alloc(4096, 'f');
    const fd = openSync(join(drive, 'filler'), 'w');
    try {
      for (;;) writeSync(fd, block);
    } catch {
      // full
    } finally {
      closeSync(fd);
    }
    for (let n = 0; ; n++) {
      try {
        writeFileSync(join(drive, `slot-${n}`), '', { flag: 'wx' });
      } catch {
        return;
      }
    }
  };

  it('on a full drive reports each failed write and move, and keeps the index and the clip', async (context) => {
    if (!fsBuilt) return context.skip();
    const drive = folder('full-drive');
    try {
      execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=256k,nr_inodes=64', 'tmpfs', drive]);
    } catch {
      return context.skip('mounting a small drive needs privileges here');
    }
    try {
      const indexPath = join(drive, '.velmarinth.derur');
      const logPath = join(drive, '.velmarinth.log');
      const index = JSON.stringify({ totalVideos: 1, destinationFolders: { '/Keep': {} } }, null, 2);
      writeFileSync(indexPath, index);
      // A log that fills its storage page to the end, so any entry needs room the drive lacks.
      writeFileSync(logPath, logOfSize(4096));
      writeFileSync(join(drive, 'clip.mp4'), 'clip');
      fill(drive);

      const outcome = await run('connectDestination', drive, '/Best');
      expect(outcome.ok).toBe(false);
      expect(String(outcome.value)).toMatch(/^Could not write \.derur: .*\(os error 28\)$/);
      expect(readFileSync(indexPath, 'utf8')).toBe(index);

      await app.script('window.__folderDataTest.takeConsole()');
      await value('appendActivity', drive, { action: 'connect', object: 'Best', level: 'info' });
      const messages = await app.script<string[]>('return window.__folderDataTest.takeConsole()');
      expect(messages.some((m) => m.startsWith('Failed to write activity log:'))).toBe(true);
      expect(readFileSync(logPath, 'utf8')).toBe(logOfSize(4096));

      const moved = await app.call('move_file_to_folder', {
        filePath: join(drive, 'clip.mp4'),
        folderName: 'reject',
      });
      expect(moved.ok).toBe(false);
      expect(String(moved.value)).toMatch(/^Failed to create destination folder: .*\(os error 28\)$/);
      expect(readFileSync(join(drive, 'clip.mp4'), 'utf8')).toBe('clip');
      expect(
        readdirSync(drive)
          .filter((name) => !/^(filler|slot-\d+)$/.test(name))
          .sort(),
      ).toEqual(['.velmarinth.derur', '.velmarinth.log', 'clip.mp4']);
    } finally {
      execFileSync('umount', ['-l', drive]);
    }
  });
});
