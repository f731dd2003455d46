// Local files through the loopback media server: ranges and untainted frames.
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ffmpeg } from './clips';
import { startApp, tempFolder, type App } from './harness';

describe('media server', () => {
  let app: App;
  let folder: string;
  beforeAll(async () => {
    folder = tempFolder('media');
    writeFileSync(join(folder, 'bytes 50%25 #1.bin'), Buffer.from('0123456789abcdef'));
    ffmpeg(
      '-f',
      'lavfi',
      '-i',
      'color=c=red:s=64x48:d=1:r=10',
      '-c:v',
      'libvpx',
      '-b:v',
      '200k',
      join(folder, 'red clip 100% #1.webm'),
    );
    app = await startApp();
  });
  afterAll(async () => {
    await app?.quit();
    rmSync(folder, { recursive: true, force: true });
  });

  it('answers a ranged request with 206 and the right bytes', async () => {
    const url = await app.mediaUrl(join(folder, 'bytes 50%25 #1.bin'));
    const answer = await app.asyncScript<{ status: number; text: string; range: string | null }>(
      `const [url, done] = arguments;
       fetch(url, { headers: { Range: 'bytes=3-6' } })
         .then(async (r) => done({ status: r.status, text: await r.text(), range: r.headers.get('Content-Range') }))
         .catch((e) => done({ status: 0, text: String(e), range: null }));`,
      url,
    );
    expect(answer).toEqual({ status: 206, text: '3456', range: 'bytes 3-6/16' });
  });

  it('refuses a request without the token', async () => {
    const url = await app.mediaUrl(join(folder, 'bytes 50%25 #1.bin'));
    const parsed = new URL(url);
    const tokenless = `${parsed.origin}/${'0'.repeat(32)}${parsed.pathname.slice(33)}`;
    const status = await app.asyncScript<number>(
      `const [url, done] = arguments; fetch(url).then((r) => done(r.status), () => done(0));`,
      tokenless,
    );
    expect(status).toBe(403);
  });

  it('draws a frame of a local clip on a canvas that is not tainted', async () => {
    const url = await app.mediaUrl(join(folder, 'red clip 100% #1.webm'));
    const pixel = await app.asyncScript<number[] | string>(
      `const [url, done] = arguments;
       const video = document.createElement('video');
       video.crossOrigin = 'anonymous';
       video.muted = true;
       video.onerror = () => done('media error ' + (video.error && video.error.code));
       let tries = 0;
       const draw = () => {
         try {
           const canvas = document.createElement('canvas');
           canvas.width = 64; canvas.height = 48;
           const context = canvas.getContext('2d');
           context.drawImage(video, 0, 0);
           const data = Array.from(context.getImageData(32, 24, 1, 1).data);
           if (data[3] === 0 && ++tries < 50) { setTimeout(draw, 100); return; }
           done(data);
         } catch (e) { done('canvas: ' + e); }
       };
       video.onseeked = draw;
       video.onloadeddata = () => { video.currentTime = 0.5; };
       video.src = url;`,
      url,
    );
    expect(Array.isArray(pixel), String(pixel)).toBe(true);
    const [r, g, b] = pixel as number[];
    expect(r).toBeGreaterThan(200);
    expect(g).toBeLessThan(60);
    expect(b).toBeLessThan(60);
  });
});
