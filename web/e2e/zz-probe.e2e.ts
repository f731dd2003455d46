import { mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { it } from 'vitest';
import { sleep, startApp, tempFolder } from './harness';
import { makeClips, SortingPage, writeIndex } from './sorting-support';
it('probe', async () => {
  const folder = tempFolder('probe');
  makeClips(folder, ['clip.mp4', 'b.mp4']);
  writeIndex(folder, ['/Keep']);
  mkdirSync(join(folder, 'reject'));
  writeFileSync(join(folder, 'reject', 'clip.mp4'), 'older');
  const app = await startApp({ env: { LANG: 'en_US.UTF-8' } });
  const page = new SortingPage(app);
  try {
    await page.openFolder(folder, 2);
    await page.play('clip.mp4');
    await app.script(`window.__errs = []; const e = console.error; console.error = (...a) => { window.__errs.push(a.map(String).join(' ')); e(...a); };`);
    await page.clickOn('[data-sorting-footer] button', 'Reject video');
    await sleep(3000);
    console.log(await page.toasts(), readdirSync(join(folder, 'reject')), readdirSync(folder), await app.script('return window.__errs'));
    console.log(await app.script('return [...document.querySelectorAll("[data-sonner-toast]")].map(t => t.outerHTML.slice(0, 600))'));
  } finally { await app.quit(); rmSync(folder, { recursive: true, force: true }); }
});
