// The application shell end to end: window, bridge, capability refusals.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFile } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { startApp, tempFolder, waitFor, type App } from './harness';

describe('application shell', () => {
  let app: App;
  beforeAll(async () => {
    app = await startApp();
  });
  afterAll(async () => {
    await app?.quit();
  });

  it('opens one window titled velmarinth at 1366 x 768', async () => {
    const ids = (await app.xdotool('search', '--onlyvisible', '--name', '^velmarinth$'))
      .split('\n')
      .filter(Boolean);
    expect(ids).toHaveLength(1);
    const geometry = await app.xdotool('getwindowgeometry', ids[0] ?? '');
    expect(geometry).toContain('Geometry: 1366x768');
  });

  it("shows the program's icon on the window and serves the page's icons", async () => {
    const id = (await app.xdotool('search', '--onlyvisible', '--name', '^velmarinth$')).split('\n')[0] ?? '';
    const { stdout } = await promisify(execFile)('xprop', [
      '-display',
      app.display,
      '-id',
      id,
      '_NET_WM_ICON',
    ]);
    // xprop draws each icon the window carries, headed "Icon (W x H):".
    const sizes = [...stdout.matchAll(/Icon \((\d+) x (\d+)\)/g)].map((m) => `${m[1]}x${m[2]}`);
    expect(sizes).toEqual(expect.arrayContaining(['16x16', '32x32']));

    const served = await app.asyncScript<number[][]>(
      `const done = arguments[arguments.length - 1];
       Promise.all(['/favicon.ico', '/favicon-32x32.png', '/site.webmanifest'].map(async (path) => {
         const response = await fetch(path);
         const bytes = new Uint8Array(await response.arrayBuffer());
         return [...bytes.slice(0, 4)];
       })).then(done, (error) => done([[String(error)]]));`,
    );
    // An icon, a PNG image and a JSON manifest, not the HTML page.
    expect(served).toEqual([
      [0, 0, 1, 0],
      [0x89, 0x50, 0x4e, 0x47],
      [0x7b, 0x0a, 0x20, 0x20],
    ]);
  });

  it('rejects an unknown own command by name', async () => {
    const answer = await app.call('no_such_command', {});
    expect(answer).toEqual({ ok: false, value: 'command no_such_command not found' });
  });

  it('round-trips stat_dir on a temporary folder', async () => {
    const folder = tempFolder('stat');
    try {
      writeFileSync(join(folder, 'clip "one".mp4'), Buffer.alloc(1234));
      mkdirSync(join(folder, 'sub'));
      const probe = await app.call('stat_dir', { path: folder });
      expect(probe.ok).toBe(true);
      const entries = probe.value as { name: string; size: number; modified: number | null }[];
      expect(entries.map((e) => [e.name, e.size])).toEqual([['clip "one".mp4', 1234]]);
      expect(typeof entries[0]?.modified).toBe('number');
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it('carries hostile file names through a reply as data', async () => {
    const folder = tempFolder('hostile');
    const names = [
      'a"b\'c.mp4',
      '<script>alert(1)<b>x.mp4',
      'line\u2028sep\u2029.mp4',
      '${x}`y`.mp4',
      'back\\slash.mp4',
    ];
    try {
      for (const name of names) writeFileSync(join(folder, name), 'x');
      const entries = await app.invoke<{ name: string }[]>('stat_dir', { path: folder });
      expect(entries.map((e) => e.name).sort()).toEqual([...names].sort());
      expect(await app.script<number>('return document.querySelectorAll("b").length')).toBe(0);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it('puts a file on the desktop clipboard as a file list', async () => {
    const folder = tempFolder('clip');
    try {
      const file = join(folder, 'clip #1 é.mp4');
      writeFileSync(file, 'x');
      expect(await app.invoke('copy_file_to_clipboard', { filePath: file })).toBeNull();
      const uri = `file://${folder.split('/').map(encodeURIComponent).join('/')}/clip%20%231%20%C3%A9.mp4`;
      expect((await app.clipboard('text/uri-list')).split('\r\n').filter(Boolean)).toEqual([uri]);
      expect((await app.clipboard('x-special/gnome-copied-files')).split('\n').filter(Boolean)).toEqual([
        'copy',
        uri,
      ]);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it('refuses a plug-in operation that is not built, naming it', async () => {
    const answer = await app.call('plugin:shell|execute', { program: 'sh' });
    expect(answer.ok).toBe(false);
    expect(answer.value).toMatch(/plugin:shell\|execute not allowed/);
  });

  /** The processes on this instance's X display that map a file whose path holds `mapped`, by pid and name. */
  const processesMapping = (mapped: string) =>
    readdirSync('/proc')
      .filter((entry) => /^\d+$/.test(entry))
      .flatMap((pid) => {
        try {
          if (!readFileSync(`/proc/${pid}/environ`, 'utf8').includes(`DISPLAY=${app.display}\0`)) return [];
          if (!readFileSync(`/proc/${pid}/maps`, 'utf8').includes(mapped)) return [];
          return [{ pid, name: readFileSync(`/proc/${pid}/comm`, 'utf8').trim() }];
        } catch {
          return []; // gone meanwhile, or not ours to read
        }
      });

  it("loads the program's module into the page's web process, inside its sandbox", async () => {
    const loaders = processesMapping('/web-process-extensions/velmarinth-web-process.so').map(
      ({ name }) => name,
    );
    expect(loaders).toEqual(['WebKitWebProces']);
  });

  it('has the web process load the media plug-ins soon after it starts, before any clip', async () => {
    const [webProcess] = processesMapping('/web-process-extensions/velmarinth-web-process.so');
    expect(webProcess?.name).toBe('WebKitWebProces');
    await waitFor(
      async () =>
        readFileSync(`/proc/${webProcess?.pid}/maps`, 'utf8').includes('/gstreamer-1.0/libgstlibav.so'),
      "libav's plug-in in the web process",
    );
  });

  it("collects the page's long-lived garbage once the window has gone quiet", async () => {
    // A large object that outlives young-generation collections, as a fast
    // scroll's cards and bindings do, then is dropped. The garbage made
    // meanwhile has the engine collect its whole heap with the object still
    // kept; the little that the page allocates afterwards would not start
    // another whole collection for a long while.
    await app.script(`
      window.__old = Array.from({ length: 1e6 }, (_, i) => ({ i }));
      window.__oldRef = new WeakRef(window.__old);
      let n = 0;
      for (let i = 0; i < 3e6; i++) n += new Array(8).fill(i).length;
      window.__old = null;
      return n;`);
    // A burst of frames, then nothing moves: the program finds the window quiet 3 s later.
    await app.script(`
      const box = document.body.appendChild(document.createElement('div'));
      box.style.cssText = 'position: fixed; left: 0; top: 0; width: 40px; height: 40px; background: red';
      let frames = 0;
      window.__burst = false;
      const tick = () => {
        box.style.transform = 'translateX(' + (++frames % 40) + 'px)';
        if (frames < 120) requestAnimationFrame(tick);
        else { box.remove(); window.__burst = true; }
      };
      requestAnimationFrame(tick);`);
    await waitFor(() => app.script<boolean>('return window.__burst'), 'the burst of frames');
    await waitFor(
      () => app.script<boolean>('return window.__oldRef.deref() === undefined'),
      'the dropped object to be collected',
      15_000,
    );
  });

  it('answers the program name and version', async () => {
    expect(await app.invoke('plugin:app|name')).toBe('velmarinth');
    expect(await app.invoke('plugin:app|version')).toBe('0.1.1');
  });

  it('tells the page when the window is resized', async () => {
    await app.script(`
      window.__resized = [];
      window.addEventListener('velmarinth-native-event', (e) => {
        if (e.detail.name === 'window-resized') window.__resized.push(e.detail.payload);
      });`);
    const id = (await app.xdotool('search', '--onlyvisible', '--name', '^velmarinth$')).split('\n')[0] ?? '';
    await app.xdotool('windowsize', id, '1000', '600');
    const sizes = await waitFor(async () => {
      const got = await app.script<{ width: number; height: number }[]>('return window.__resized');
      return got.length > 0 ? got : null;
    }, 'the window-resized event');
    expect(sizes.at(-1)).toEqual({ width: 1000, height: 600 });
    await app.xdotool('windowsize', id, '1366', '768');
  });

  it('keeps the title bar buttons whole and inside a narrow window', async () => {
    const id = (await app.xdotool('search', '--onlyvisible', '--name', '^velmarinth$')).split('\n')[0] ?? '';
    const buttons = () =>
      app.script<{ label: string; left: number; right: number; width: number }[]>(
        `return [...document.querySelectorAll('header button[aria-label]')].map((b) => {
           const r = b.getBoundingClientRect();
           return { label: b.getAttribute('aria-label'), left: r.left, right: r.right, width: r.width };
         })`,
      );
    try {
      for (const width of [1366, 520]) {
        await app.xdotool('windowsize', id, String(width), '420');
        await waitFor(
          async () => (await app.script<number>('return innerWidth')) === width,
          `width ${width}`,
        );
        const shown = await buttons();
        expect(shown.map((b) => b.label)).toEqual([
          'Toggle theme',
          'Settings',
          'Help',
          'Minimize',
          'Maximize',
          'Close',
        ]);
        for (const b of shown) {
          expect(b.width, b.label).toBe(['Minimize', 'Maximize', 'Close'].includes(b.label) ? 44 : 28);
          expect(b.right, b.label).toBeLessThanOrEqual(width);
        }
      }
    } finally {
      await app.xdotool('windowsize', id, '1366', '768');
    }
  });

  it('answers a bridge message that is not JSON with an error', async () => {
    const answer = await app.asyncScript<string>(
      `const done = arguments[0];
       window.webkit.messageHandlers.velmarinth.postMessage('{not json').then((a) => done(String(a)), (e) => done('error ' + e));`,
    );
    expect(answer).toBe('0"invalid bridge message: not a JSON object"');
  });

  it('refuses a value nested too deeply for a store and lives on', async () => {
    const rid = await app.invoke<number>('plugin:store|load', { path: 'deep.json', autoSave: false });
    const answer = await app.asyncScript<string>(
      `const [rid, done] = arguments;
       const deep = '['.repeat(100000) + ']'.repeat(100000);
       window.webkit.messageHandlers.velmarinth
         .postMessage('{"cmd":"plugin:store|set","args":{"rid":' + rid + ',"key":"k","value":' + deep + '}}')
         .then((a) => done(String(a)), (e) => done('error ' + e));`,
      rid,
    );
    expect(answer).toBe('0"invalid bridge message: nested too deeply"');
    expect(await app.invoke('plugin:store|get', { rid, key: 'k' })).toEqual({ exists: false, value: null });
  });
});
