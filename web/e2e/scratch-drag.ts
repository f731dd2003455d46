import { spawn } from 'node:child_process';
import { sleep, startApp, waitFor } from './harness';
const app = await startApp({ env: { LANG: 'en_US.UTF-8' } });
const folder = '/tmp/vs/clips';
try {
  await app.script(`window.__presses = 0; addEventListener('pointerdown', () => window.__presses++, true);`);
  await app.click(1200, 700);
  await waitFor(() => app.script<boolean>('return window.__presses > 0'), 'first press', 20000);
  const sel = 'input[placeholder="Paste a folder path"]';
  const p = await waitFor(() => app.script<{x:number,y:number}|null>(`const el=document.querySelector('${sel}'); if(!el) return null; const r=el.getBoundingClientRect(); return {x:Math.round(r.left+r.width/2),y:Math.round(r.top+r.height/2)}`), 'field');
  await app.click(p.x, p.y);
  await waitFor(() => app.script<boolean>(`return document.activeElement === document.querySelector('${sel}')`), 'focus');
  await app.xdotool('type', '--delay', '5', folder);
  await waitFor(() => app.script<boolean>(`return document.querySelector('${sel}').value === arguments[0]`, folder), 'typed');
  await app.xdotool('key', 'Return');
  await waitFor(() => app.script<boolean>(`return document.querySelectorAll('[data-thumbnail-card] img[alt]:not([alt=""])').length === 6`), 'thumbs', 60000);
  const target = spawn('/usr/bin/python3', ['e2e/drop-target.py'], { env: { ...process.env, DISPLAY: app.display, GDK_BACKEND: 'x11' }, stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  target.stdout.on('data', (c: Buffer) => { out += c.toString(); });
  await waitFor(async () => out.includes('ready'), 'target');
  const id = (await app.xdotool('search', '--name', '^vm-drop-target$')).split('\n')[0]!;
  await app.xdotool('windowmove', id, '1380', '200');
  await sleep(500);
  await app.script(`window.__d=[]; for (const t of ['pointerdown','dragstart','pointerup','pointercancel']) addEventListener(t, (e)=>window.__d.push([t, Math.round(performance.now()), e.defaultPrevented]), true);`);
  const from = await app.script<{x:number,y:number}>(`const r=document.querySelector('[data-video-index] [data-thumbnail-card]').getBoundingClientRect(); return {x:Math.round(r.left+r.width/2), y:Math.round(r.top+r.height/2)}`);
  await app.xdotool('mousemove', String(from.x), String(from.y));
  await sleep(300);
  await app.xdotool('mousedown', '1');
  for (let i = 1; i <= 6; i++) { await app.xdotool('mousemove', String(from.x + i * 8), String(from.y + i * 4)); await sleep(80); }
  await sleep(500);
  console.log('events', JSON.stringify(await app.script('return window.__d')));
  for (let i = 1; i <= 10; i++) { await app.xdotool('mousemove', String(Math.round(from.x + (1480 - from.x) * i / 10)), String(Math.round(from.y + (300 - from.y) * i / 10))); await sleep(80); }
  await sleep(500);
  await app.xScreenshot('/tmp/vs/drag.png');
  await app.xdotool('mouseup', '1');
  await sleep(2000);
  console.log('events', JSON.stringify(await app.script('return window.__d')));
  console.log('out', out);
  target.kill();
} finally {
  await app.quit();
}
