// The player plug-in in the real program: the video is drawn by libmpv under
// the transparent page. Checked on X screenshots (WebDriver's leave the video
// out): inside a transparent box of the page the clip shows, outside it the
// page's colour; placed with margins, the margin shows the background.
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ffmpeg } from './clips';
import { startApp, tempFolder, waitFor, type App } from './harness';
import { pixel, screenShows as screenShowsOn, type Rgb } from './screen';

const BOX = { left: 200, top: 150, width: 480, height: 360 };
const PAGE_COLOUR: Rgb = [200, 30, 200];

// Hides the program's own page and paints everything but one box.
const PAINT_PAGE = `
  const [box, colour] = arguments;
  const style = document.createElement('style');
  style.textContent = 'html, body { background: transparent !important; } body > * { display: none !important; }';
  document.head.append(style);
  const hole = document.createElement('div');
  hole.id = 'video-box';
  hole.style.cssText = 'position: fixed; display: block !important; left: ' + box.left + 'px; top: ' + box.top +
    'px; width: ' + box.width + 'px; height: ' + box.height + 'px; box-shadow: 0 0 0 4000px rgb(' + colour.join(',') + ');';
  document.body.append(hole);
  return [window.innerWidth, window.innerHeight];`;

const near = (a: Rgb, b: Rgb, within = 14) => a.every((v, i) => Math.abs(v - (b[i] ?? 0)) <= within);
const isGreen = ([r, g, b]: Rgb) => g > 150 && r < 70 && b < 70;
const isDark = ([r, g, b]: Rgb) => r < 30 && g < 30 && b < 30;

describe('player plug-in', () => {
  let app: App;
  let folder: string;
  let clip: string;
  let shot: string;
  let size: [number, number];

  beforeAll(async () => {
    folder = tempFolder('player');
    clip = join(folder, 'green clip.mp4');
    shot = join(folder, 'shot.png');
    ffmpeg(
      ...['-f', 'lavfi', '-i', 'color=c=0x00c000:s=320x240:r=25:d=3'],
      ...['-c:v', 'libx264', '-pix_fmt', 'yuv420p', clip],
    );
    app = await startApp();
    size = await app.script<[number, number]>(PAINT_PAGE, BOX, PAGE_COLOUR);
  });

  afterAll(async () => {
    await app?.quit();
    rmSync(folder, { recursive: true, force: true });
  });

  const screenShows = (check: () => boolean, what: string) => screenShowsOn(app, shot, check, what, 15000);
  const mpv = (operation: string, args: Record<string, unknown> = {}) =>
    app.invoke(`plugin:mpv|${operation}`, { windowLabel: 'main', ...args });

  it('shows the clip inside the transparent box and the page outside it', async () => {
    await app.script(`
      window.__mpvEvents = [];
      window.addEventListener('velmarinth-native-event', (e) => {
        if (e.detail.name === 'mpv-event-main') window.__mpvEvents.push(e.detail.payload);
      });`);
    await mpv('start', {
      mpvConfig: {
        initialOptions: [
          ['vo', 'gpu-next'],
          ['keep-open', 'yes'],
          ['force-window', 'yes'],
        ],
        observedProperties: [['duration', 'double']],
      },
    });
    await mpv('command', { name: 'loadfile', args: [clip] });
    await mpv('set_property', { name: 'pause', value: true });
    expect(await mpv('get_property', { name: 'duration', format: 'double' })).toBeCloseTo(3, 0);
    // The page hears the duration as the window's player event.
    const durations = await waitFor(async () => {
      const events =
        await app.script<{ event: string; name: string; data: unknown }[]>('return window.__mpvEvents');
      const found = events.filter((e) => e.event === 'property-change' && e.name === 'duration');
      return found.some((e) => typeof e.data === 'number') ? found : null;
    }, 'a duration event');
    expect(durations.at(-1)?.data).toBeCloseTo(3, 0);

    const centre = { x: BOX.left + BOX.width / 2, y: BOX.top + BOX.height / 2 };
    await screenShows(
      () => isGreen(pixel(shot, centre.x, centre.y)) && near(pixel(shot, 40, 60), PAGE_COLOUR),
      'the clip in the box and the page around it',
    );
  });

  it('moves the video into the right half of the box with margins', async () => {
    const [width, height] = size;
    const middle = BOX.left + BOX.width / 2;
    await mpv('set_video_margin_ratio', {
      ratio: {
        left: middle / width,
        right: (width - BOX.left - BOX.width) / width,
        top: BOX.top / height,
        bottom: (height - BOX.top - BOX.height) / height,
      },
    });
    const y = BOX.top + BOX.height / 2;
    await screenShows(
      () =>
        isDark(pixel(shot, BOX.left + 40, y)) &&
        isGreen(pixel(shot, BOX.left + BOX.width - 60, y)) &&
        near(pixel(shot, 40, 60), PAGE_COLOUR),
      'the background in the margin and the clip beside it',
    );
  });

  it('takes the video away when the player stops', async () => {
    await mpv('stop');
    await mpv('stop');
    await screenShows(
      () => !isGreen(pixel(shot, BOX.left + BOX.width - 60, BOX.top + BOX.height / 2)),
      'the clip gone from the box',
    );
    await expect(mpv('get_property', { name: 'pause', format: 'flag' })).rejects.toBe(
      'no player is running for window main',
    );
  });
});
