// The page-facing plug-ins through the real bridge and capability check.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, type App } from './harness';

const base64 = (bytes: Uint8Array | string) => Buffer.from(bytes).toString('base64');

describe('page-facing plug-ins', () => {
  let app: App;
  let dir: string;
  beforeAll(async () => {
    app = await startApp();
    dir = mkdtempSync(join(tmpdir(), 'vm-e2e-plugins-'));
  });
  afterAll(async () => {
    await app?.quit();
    rmSync(dir, { recursive: true, force: true });
  });

  it('reads text lossily without the byte-order mark and appends to a new file', async () => {
    const file = join(dir, 'index.json');
    const bytes = Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from('héllo'), Buffer.from([0xff])]);
    await app.invoke('plugin:fs|write_file', { path: file, data: base64(bytes) });
    expect(await app.invoke('plugin:fs|read_text_file', { path: file })).toBe('héllo\uFFFD');

    const log = join(dir, '.velmarinth.log');
    await app.invoke('plugin:fs|write_text_file', { path: log, data: '{"a":1}\n', append: true });
    await app.invoke('plugin:fs|write_text_file', { path: log, data: '{"a":2}\n', append: true });
    expect(readFileSync(log, 'utf8')).toBe('{"a":1}\n{"a":2}\n');
    expect(await app.invoke('plugin:fs|exists', { path: log })).toBe(true);
    const info = await app.invoke<{ isFile: boolean; size: number }>('plugin:fs|stat', { path: log });
    expect(info).toMatchObject({ isFile: true, size: 16 });
  });

  it('reads the last 64 KiB of a log through a handle and closes it', async () => {
    const log = join(dir, 'big.log');
    const lines = Array.from({ length: 5000 }, (_, i) => `{"entry":${i}}\n`).join('');
    writeFileSync(log, lines);
    const rid = await app.invoke<number>('plugin:fs|open', { path: log, read: true });
    const offset = lines.length - 65536;
    expect(await app.invoke('plugin:fs|seek', { rid, offset, whence: 0 })).toBe(offset);
    const { data } = await app.invoke<{ data: string }>('plugin:fs|read', { rid, len: 65536 });
    expect(Buffer.from(data, 'base64').toString()).toBe(lines.slice(offset));
    await app.invoke('plugin:resources|close', { rid });
    expect((await app.call('plugin:fs|read', { rid, len: 1 })).ok).toBe(false);
  });

  it('refuses a rename onto an existing file when asked not to replace', async () => {
    writeFileSync(join(dir, 'a.mp4'), 'A');
    writeFileSync(join(dir, 'b.mp4'), 'B');
    const answer = await app.call('plugin:fs|rename', {
      oldPath: join(dir, 'a.mp4'),
      newPath: join(dir, 'b.mp4'),
      noReplace: true,
    });
    expect(answer.ok).toBe(false);
    expect(String(answer.value)).toMatch(/\(os error 17\)/);
    expect(readFileSync(join(dir, 'b.mp4'), 'utf8')).toBe('B');
  });

  it('refuses to read a FIFO as a file', async () => {
    const fifo = join(dir, 'pipe');
    execFileSync('mkfifo', [fifo]);
    const answer = await app.call('plugin:fs|read_text_file', { path: fifo });
    expect(answer).toEqual({ ok: false, value: expect.stringMatching(/not a regular file/) });
  });

  it('starts a folder watch and stops it by closing its resource', async () => {
    const rid = await app.invoke<number>('plugin:fs|watch', { paths: [dir], recursive: false, delayMs: 500 });
    expect(typeof rid).toBe('number');
    await app.invoke('plugin:resources|close', { rid });
  });

  it('keeps a store file in the data folder as indented JSON', async () => {
    const rid = await app.invoke<number>('plugin:store|load', { path: 'settings.json', autoSave: false });
    await app.invoke('plugin:store|set', { rid, key: 'theme', value: 'dark' });
    await app.invoke('plugin:store|save', { rid });
    const folder = join(app.dataHome, 'org.velmarinth.app');
    expect(readFileSync(join(folder, 'settings.json'), 'utf8')).toBe('{\n  "theme": "dark"\n}');
    expect(readdirSync(folder).filter((name) => name.includes('.tmp'))).toEqual([]);
    expect(await app.invoke('plugin:store|get', { rid, key: 'theme' })).toEqual({
      exists: true,
      value: 'dark',
    });
  });

  it('resolves the cache folder and joins paths', async () => {
    const cache = await app.invoke<string>('plugin:path|resolve_directory', { directory: 'appCache' });
    expect(cache).toBe(join(app.cacheHome, 'org.velmarinth.app'));
    expect(await app.invoke('plugin:path|join', { paths: [cache, 'video-thumbs'] })).toBe(
      join(cache, 'video-thumbs'),
    );
  });

  it('refuses HTTP requests outside the product server before any traffic', async () => {
    for (const url of ['http://velmarinth.app/api/version', 'https://example.org/api/version']) {
      const answer = await app.call('plugin:http|fetch', { method: 'GET', url, headers: [] });
      expect(answer).toEqual({ ok: false, value: expect.stringMatching(/not allowed/) });
    }
  });

  it('puts text on the clipboard', async () => {
    await app.invoke('plugin:clipboard-manager|write_text', { text: '/clips/été.mp4' });
    expect(await app.invoke('plugin:clipboard-manager|read_text')).toBe('/clips/été.mp4');
  });
});
