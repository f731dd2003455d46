// The clip player in the real program: libmpv draws the clip under the page,
// and the user drives it with real X keys and pointer (xdotool). What reaches
// libmpv is read back through the player plug-in; the picture is checked on X
// screenshots (WebDriver's leave the video out).
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { encode } from 'blurhash';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ffmpeg } from './clips';
import { startApp, tempFolder, waitFor, type App } from './harness';
import { pageBundle } from './page-bundle';
import { pixel, screenShows as screenShowsOn, type Rgb } from './screen';

interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

interface State {
  sessionReady: boolean;
  playbackStarted: boolean;
  loadFailed: boolean;
  currentTime: number;
  paused: boolean;
  audioTracks: { id: number; title: string }[];
  selectedAudioTracks: number[];
}

const isGreen = ([r, g, b]: Rgb) => g > 140 && r < 80 && b < 80;

describe('clip player', () => {
  let app: App;
  let folder: string;
  let green: string;
  let twoTracks: string;
  let broken: string;
  let shot: string;

  // A green 4 × 4 picture's blurhash, for the loading cover.
  const blurhash = encode(
    new Uint8ClampedArray(Array.from({ length: 16 }, () => [0, 190, 0, 255]).flat()),
    4,
    4,
    3,
    3,
  );

  const page = <T>(expression: string, ...args: unknown[]) =>
    app.script<T>(`return window.__playerTest.${expression}`, ...args);
  const state = () => page<State | null>('state()');
  const rect = async (selector: string) => {
    const found = await page<Rect | null>('rect(arguments[0])', selector);
    if (!found) throw new Error(`nothing on the page matches ${selector}`);
    return found;
  };
  const mpv = <T>(name: string, format: 'flag' | 'double' | 'string') =>
    app.invoke<T>('plugin:mpv|get_property', { windowLabel: 'main', name, format });
  /** Waits until libmpv's property satisfies `check`; answers its value. */
  const mpvBecomes = <T>(name: string, format: 'flag' | 'double' | 'string', check: (value: T) => boolean) =>
    waitFor(
      async () => {
        const value = await mpv<T>(name, format).catch(() => null);
        return value !== null && check(value) ? { value } : null;
      },
      `${name} to change`,
      15000,
    ).then((found) => found.value);
  const stateBecomes = (check: (s: State) => boolean, what: string) =>
    waitFor(
      async () => {
        const s = await state();
        return s && check(s) ? s : null;
      },
      what,
      20000,
    );
  const playing = () =>
    stateBecomes((s) => s.playbackStarted && !s.loadFailed && !s.paused, 'the clip to play').then(() =>
      waitFor(
        async () => (await page<string[]>('texts(arguments[0])', '[data-player-loading]')).length === 0,
        'the loading cover to go',
      ),
    );
  const screenShows = (check: () => boolean, what: string) => screenShowsOn(app, shot, check, what, 20000);
  const clickOn = async (selector: string, button = 1) => {
    const r = await rect(selector);
    await app.click(r.left + r.width / 2, r.top + r.height / 2, button);
  };
  const openMenu = async () => {
    const box = await rect('[data-video-box]');
    await app.click(box.left + 150, box.top + 120, 3);
    await waitFor(
      async () => (await page<string[]>('texts(arguments[0])', '[data-player-menu]')).length > 0,
      'the menu',
    );
  };
  const menuItem = async (label: string) => {
    const selector = `[data-player-menu] [role^="menuitem"]`;
    const labels = await page<string[]>('texts(arguments[0])', selector);
    const index = labels.findIndex((text) => text.endsWith(label));
    if (index < 0) throw new Error(`no menu item ${label} in ${labels.join(', ')}`);
    return app.script<Rect>(
      `const r = document.querySelectorAll(arguments[0])[arguments[1]].getBoundingClientRect();
       return { left: r.left, top: r.top, width: r.width, height: r.height };`,
      selector,
      index,
    );
  };
  const clickRect = (r: Pick<Rect, 'left' | 'top' | 'width' | 'height'>) =>
    app.click(r.left + r.width / 2, r.top + r.height / 2);

  beforeAll(async () => {
    folder = tempFolder('clip-player');
    green = join(folder, 'green clip.mp4');
    twoTracks = join(folder, 'two tracks.mkv');
    broken = join(folder, 'broken.mp4');
    shot = join(folder, 'shot.png');
    // Keyframes every 2 s, so a keyframe seek and an exact one land apart.
    ffmpeg(
      ...['-f', 'lavfi', '-i', 'color=c=0x00c000:s=320x240:r=25:d=30'],
      ...['-f', 'lavfi', '-i', 'sine=f=440:d=30'],
      ...['-c:v', 'libx264', '-g', '50', '-pix_fmt', 'yuv420p', '-c:a', 'aac', green],
    );
    ffmpeg(
      ...['-f', 'lavfi', '-i', 'color=c=0x00c000:s=320x240:r=25:d=10'],
      ...['-f', 'lavfi', '-i', 'sine=f=440:d=10', '-f', 'lavfi', '-i', 'sine=f=880:d=10'],
      ...[
        '-map',
        '0:v',
        '-map',
        '1:a',
        '-map',
        '2:a',
        '-c:v',
        'libx264',
        '-pix_fmt',
        'yuv420p',
        '-c:a',
        'aac',
      ],
      ...['-metadata:s:a:0', 'title=Game', '-metadata:s:a:1', 'title=Voice <b>chat</b>', twoTracks],
    );
    writeFileSync(broken, Buffer.from('this is not a video file '.repeat(64)));
    const bundle = await pageBundle('e2e/player-entry.ts');
    // Every collection reaches the whole heap: the collection test below can then tell a
    // player that is still kept from one that a young-generation pass has not reached yet.
    app = await startApp({ env: { JSC_useGenerationalGC: 'false' } });
    await app.script(bundle);
    await waitFor(() => app.script<boolean>('return !!window.__playerTest'), 'the player host');
  });

  afterAll(async () => {
    await app?.quit();
    rmSync(folder, { recursive: true, force: true });
  });

  it('plays a clip behind the page, inside its box, once the blurhash cover has gone', async () => {
    expect(await page<boolean>('open(arguments[0], arguments[1])', green, blurhash)).toBe(true);
    await playing();
    const box = await rect('[data-video-box]');
    const sidebar = await rect('[data-test-sidebar]');
    const controls = await rect('[data-controls-bar]');
    await screenShows(
      () =>
        isGreen(pixel(shot, box.left + box.width / 2, box.top + box.height / 2)) &&
        !isGreen(pixel(shot, sidebar.left + 20, sidebar.top + sidebar.height / 2)) &&
        !isGreen(pixel(shot, controls.left + controls.width / 2, controls.bottom - 4)),
      'the clip in its box and the page around it',
    );
  });

  it('takes pause, skip, speed, mute and volume from the keyboard and the mouse to libmpv', async () => {
    await app.key('k');
    expect(await mpvBecomes<boolean>('pause', 'flag', (paused) => paused)).toBe(true);
    const before = (await stateBecomes((s) => s.paused, 'paused')).currentTime;
    await app.key('l');
    const skipped = await mpvBecomes<number>('time-pos', 'double', (t) => t > before + 5);
    expect(skipped).toBeCloseTo(before + 10, 0);
    await app.key('j');
    expect(await mpvBecomes<number>('time-pos', 'double', (t) => t < before + 5)).toBeCloseTo(before, 0);

    await clickOn('[aria-label="Playback speed"]');
    const option = await waitFor(
      () =>
        app.script<Rect | null>(
          `const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === '1.5x');
         if (!b) return null;
         const r = b.getBoundingClientRect();
         return { left: r.left, top: r.top, width: r.width, height: r.height };`,
        ),
      'the speed menu',
    );
    await clickRect(option);
    expect(await mpvBecomes<number>('speed', 'double', (v) => v === 1.5)).toBe(1.5);
    await app.key('period');
    expect(await mpvBecomes<number>('speed', 'double', (v) => v !== 1.5)).toBe(1.75);
    await app.key('comma');
    await app.key('comma');
    expect(await mpvBecomes<number>('speed', 'double', (v) => v < 1.5)).toBe(1.25);
    await app.key('less');
    expect(await mpvBecomes<number>('speed', 'double', (v) => v < 1.25)).toBe(1);

    await app.key('m');
    expect(await mpvBecomes<boolean>('mute', 'flag', (muted) => muted)).toBe(true);
    await app.key('m');
    expect(await mpvBecomes<boolean>('mute', 'flag', (muted) => !muted)).toBe(false);

    const volume = await rect('[aria-label="Volume"]');
    await app.click(volume.left + volume.width / 2, volume.top + volume.height / 2);
    expect(await mpvBecomes<number>('volume', 'double', (v) => v < 100)).toBeCloseTo(50, -1);

    await clickOn('[aria-label="Play"]');
    expect(await mpvBecomes<boolean>('pause', 'flag', (paused) => !paused)).toBe(false);
  });

  it('ends a scrub exactly where the slider was let go', async () => {
    await app.key('k');
    await mpvBecomes<boolean>('pause', 'flag', (paused) => paused);
    const seek = await rect('[aria-label="Seek"]');
    // 13 s lies between the keyframes at 12 s and 14 s; the slider runs from 1 s to 30 s.
    const at = (seconds: number) => seek.left + 6 + ((seconds - 1) / 29) * (seek.width - 12);
    const y = String(Math.round(seek.top + seek.height / 2));
    await app.xdotool('mousemove', String(Math.round(at(5))), y);
    await app.xdotool('mousedown', '1');
    for (const seconds of [7, 9, 11, 13]) await app.xdotool('mousemove', String(Math.round(at(seconds))), y);
    await app.xdotool('mouseup', '1');
    const released = (await stateBecomes((s) => s.currentTime > 11, 'the released position')).currentTime;
    expect(Math.abs(released - 13)).toBeLessThan(0.5);
    const position = await mpvBecomes<number>('time-pos', 'double', (t) => Math.abs(t - released) < 0.05);
    // One frame (40 ms) at most from the release, far from either keyframe.
    expect(Math.abs(position - released)).toBeLessThan(0.05);
    expect(await mpv<boolean>('pause', 'flag')).toBe(true);
  });

  it("draws the seek slider's track filled up to its thumb, the rest unfilled", async () => {
    // Paused where the scrub let go, near 13 s of the slider's 1 s to 30 s.
    const { currentTime } = await stateBecomes((s) => s.paused, 'paused');
    await app.xdotool('mousemove', '2', '2');
    const seek = await rect('[aria-label="Seek"]');
    const thumb = seek.left + 6 + ((currentTime - 1) / 29) * (seek.width - 12);
    const y = seek.top + seek.height / 2;
    const same = (a: Rgb, b: Rgb) => a.every((value, i) => Math.abs(value - (b[i] ?? 0)) <= 8);
    await screenShows(() => {
      const filled = pixel(shot, seek.left + 8, y);
      const unfilled = pixel(shot, seek.right - 8, y);
      const page = pixel(shot, seek.left + 8, seek.top - 2);
      return (
        !same(filled, unfilled) &&
        !same(filled, page) &&
        !same(unfilled, page) &&
        same(pixel(shot, thumb - 12, y), filled) &&
        same(pixel(shot, thumb + 12, y), unfilled) &&
        // The track is 4 px tall, centred on the slider: rows y - 2 to y + 1.
        same(pixel(shot, seek.left + 8, y - 2), filled) &&
        same(pixel(shot, seek.left + 8, y + 1), filled) &&
        same(pixel(shot, seek.left + 8, y - 3), page) &&
        same(pixel(shot, seek.left + 8, y + 2), page)
      );
    }, 'the slider filled up to its thumb');
  });

  it('fast forwards while Space is held, at the lowered volume, and restores both on release', async () => {
    await page('settings(arguments[0])', {
      fastForwardSpeed: 2,
      adaptiveVolume: true,
      volumeOnFastForward: 25,
    });
    const volume = await mpv<number>('volume', 'double');
    await app.xdotool('mousemove', '600', '400');
    await app.xdotool('keydown', 'space');
    try {
      expect(await mpvBecomes<number>('speed', 'double', (v) => v === 2)).toBe(2);
      expect(await mpv<number>('volume', 'double')).toBe(25);
      expect(await mpv<boolean>('pause', 'flag')).toBe(false);
    } finally {
      await app.xdotool('keyup', 'space');
    }
    expect(await mpvBecomes<number>('speed', 'double', (v) => v === 1)).toBe(1);
    expect(await mpvBecomes<number>('volume', 'double', (v) => v === volume)).toBe(volume);
    // The clip was paused before the hold, so it pauses again.
    expect(await mpvBecomes<boolean>('pause', 'flag', (paused) => paused)).toBe(true);
  });

  it('lists both tracks of a two-track clip by name, as text, and mixes them', async () => {
    await page('reopen(arguments[0])', twoTracks);
    await playing();
    const tracks = (await stateBecomes((s) => s.audioTracks.length === 2, 'the audio tracks')).audioTracks;
    expect(tracks.map((t) => t.title)).toEqual(['Game', 'Voice <b>chat</b>']);
    await openMenu();
    await clickRect(await menuItem('Audio tracks'));
    await waitFor(
      async () => (await page<string[]>('texts(arguments[0])', '[data-audio-track]')).length === 2,
      'the track items',
    );
    expect(await page<string[]>('texts(arguments[0])', '[data-audio-track]')).toEqual([
      '✓ Game',
      'Voice <b>chat</b>',
    ]);
    expect(await page<string>('html(arguments[0])', '[data-audio-track="2"]')).toContain(
      '&lt;b&gt;chat&lt;/b&gt;',
    );
    await clickRect(await menuItem('Voice <b>chat</b>'));
    expect(await mpvBecomes<string>('lavfi-complex', 'string', (g) => g !== '')).toBe(
      '[aid1][aid2]amix=inputs=2:normalize=0[ao]',
    );
    await clickRect(await menuItem('Game'));
    expect(await mpvBecomes<string>('lavfi-complex', 'string', (g) => g.includes('anull'))).toBe(
      '[aid2]anull[ao]',
    );
    await app.key('Escape');
    await waitFor(
      async () => (await page<string[]>('texts(arguments[0])', '[data-player-menu]')).length === 0,
      'the menu to close',
    );
  });

  it('puts the clip on the X clipboard as a URI list with "Copy file"', async () => {
    await openMenu();
    await clickRect(await menuItem('Copy file'));
    const uris = await waitFor(async () => {
      const text = await app.clipboard('text/uri-list').catch(() => '');
      return text.includes('two%20tracks.mkv') ? text : null;
    }, 'the clipboard');
    expect(uris.trim()).toBe(`file://${twoTracks.split('/').map(encodeURIComponent).join('/')}`);
    await waitFor(
      async () =>
        (await page<string[]>('texts(arguments[0])', '[data-sonner-toast]')).some((t) =>
          t.includes('File copied.'),
        ),
      'the notification',
    );
  });

  it('plays the next clip after a mix of tracks that clip does not have', async () => {
    // Both tracks of the two-track clip, mixed.
    await openMenu();
    await clickRect(await menuItem('Audio tracks'));
    const items = () => page<string[]>('texts(arguments[0])', '[data-audio-track]');
    await waitFor(async () => (await items()).length === 2, 'the track items');
    for (const label of ['Game', 'Voice <b>chat</b>']) {
      if ((await items()).includes(`✓ ${label}`)) continue;
      await clickRect(await menuItem(label));
      await waitFor(async () => (await items()).includes(`✓ ${label}`), `${label} ticked`);
    }
    await mpvBecomes<string>('lavfi-complex', 'string', (g) => g.includes('amix=inputs=2'));
    await app.key('Escape');
    await waitFor(
      async () => (await page<string[]>('texts(arguments[0])', '[data-player-menu]')).length === 0,
      'the menu to close',
    );
    // Paused, as the sorting keys leave it before the next clip comes. The
    // green clip has a single audio track: a graph that still names a second
    // one when it opens keeps libmpv from loading it.
    await app.key('k');
    await mpvBecomes<boolean>('pause', 'flag', (paused) => paused);
    await page('open(arguments[0])', green);
    await playing();
    expect(await mpv<string>('path', 'string')).toBe(green);
    expect(await mpv<string>('lavfi-complex', 'string')).toBe('');
  });

  it('shows the error cover and the libmpv error for a broken file', async () => {
    await page('reopen(arguments[0])', broken);
    await stateBecomes((s) => s.loadFailed, 'the load to fail');
    expect(await page<string[]>('texts(arguments[0])', '[data-player-error]')).toEqual([
      "Couldn't load this video.",
    ]);
    const toasts = await waitFor(async () => {
      const texts = await page<string[]>('texts(arguments[0])', '[data-sonner-toast]');
      return texts.some((t) => t.includes('mpv: ')) ? texts : null;
    }, 'the error notification');
    expect(toasts.find((t) => t.includes('mpv: '))).toMatch(/^mpv: \S/);
  });

  it('keeps the video in its box when the window is resized', async () => {
    await page('reopen(arguments[0])', green);
    await playing();
    const id = (await app.xdotool('search', '--onlyvisible', '--name', '^velmarinth$')).split('\n')[0] ?? '';
    const before = await rect('[data-video-box]');
    await app.xdotool('windowsize', id, '1000', '640');
    const box = await waitFor(async () => {
      const now = await rect('[data-video-box]');
      return now.width !== before.width ? now : null;
    }, 'the box to follow the window');
    const sidebar = await rect('[data-test-sidebar]');
    await screenShows(
      () =>
        isGreen(pixel(shot, box.left + box.width / 2, box.top + box.height / 2)) &&
        !isGreen(pixel(shot, sidebar.left + 20, sidebar.top + sidebar.height / 2)) &&
        !isGreen(pixel(shot, box.left + box.width / 2, box.bottom + 20)),
      'the clip inside the resized box',
    );
    await app.xdotool('windowsize', id, '1366', '768');
  });

  it('lets the web process collect each player it has closed', async () => {
    // Each open fades its loading cover out: WebKit keeps that transition's animation, which must not keep the player.
    await app.script('window.__closedPlayers = []');
    for (let i = 0; i < 5; i++) {
      await page('open(arguments[0], arguments[1])', green, blurhash);
      await playing();
      await app.script(
        "window.__closedPlayers.push(new WeakRef(document.querySelector('[data-clip-player]')))",
      );
      await page('close()');
      await waitFor(
        async () => (await page<string[]>('texts(arguments[0])', '[data-clip-player]')).length === 0,
        'the player to close',
      );
    }
    // Enough short-lived garbage for several collections (whole-heap ones here).
    await app.script('let n = 0; for (let i = 0; i < 3e6; i++) n += new Array(8).fill(i).length; return n;');
    const kept = await app.script<number>('return window.__closedPlayers.filter((p) => p.deref()).length');
    // The collector may still see the last one on a stack; none of the others may stay.
    expect(kept).toBeLessThanOrEqual(1);
  });

  it('leaves a working player after a quick close and reopen', async () => {
    for (let i = 0; i < 3; i++) await page('reopen(arguments[0])', green);
    await playing();
    await app.key('k');
    expect(await mpvBecomes<boolean>('pause', 'flag', (paused) => paused)).toBe(true);
    const box = await rect('[data-video-box]');
    await screenShows(
      () => isGreen(pixel(shot, box.left + box.width / 2, box.top + box.height / 2)),
      'the clip',
    );
    await page('close()');
    await screenShows(
      () => !isGreen(pixel(shot, box.left + box.width / 2, box.top + box.height / 2)),
      'the clip gone',
    );
  });
});
