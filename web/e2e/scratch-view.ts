import { writeFileSync } from 'node:fs';
import { sleep, startApp, waitFor } from './harness';
const app = await startApp({ env: { LANG: 'en_US.UTF-8' } });
const folder = process.argv[2] ?? '/tmp/vs/clips';
const steps = process.argv.slice(3);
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
  await waitFor(() => app.script<boolean>(`return !!document.querySelector('[data-video-index]')`), 'cards', 60000);
  await sleep(1000);
  for (const step of steps) {
    const [kind, ...rest] = step.split(' ');
    const arg = rest.join(' ');
    if (kind === 'key') await app.xdotool('key', '--clearmodifiers', ...arg.split(' '));
    else if (kind === 'type') await app.xdotool('type', '--delay', '30', arg);
    else if (kind === 'sleep') await sleep(Number(arg));
    else if (kind === 'js') console.log(step, '=>', JSON.stringify(await app.script(arg)));
    else if (kind === 'x') console.log(step, '=>', await app.xdotool(...arg.split(' ')));
    else if (kind === 'shot') writeFileSync(`/tmp/vs/${arg}.png`, await app.driver.takeScreenshot(), 'base64');
    else if (kind === 'xshot') await app.xScreenshot(`/tmp/vs/${arg}.png`);
  }
} finally {
  await app.quit();
}
