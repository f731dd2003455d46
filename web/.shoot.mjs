import { Builder } from 'selenium-webdriver';
import fs from 'node:fs';
const url = process.argv[2];
const out = process.argv[3];
const caps = {
  browserName: 'MiniBrowser',
  'webkitgtk:browserOptions': {
    binary: '/usr/lib/x86_64-linux-gnu/webkitgtk-6.0/MiniBrowser',
    args: ['--automation', '--geometry=1280x800'],
  },
};
const driver = await new Builder().usingServer(process.env.WD_URL).withCapabilities(caps).build();
try {
  await driver.get(url);
  await driver.sleep(2500);
  const script = process.argv[4];
  for (const part of (script ?? '').split(';;;').filter(Boolean)) { await driver.executeScript(part); await driver.sleep(1500); }
  fs.writeFileSync(out, await driver.takeScreenshot(), 'base64');
  console.log(await driver.executeScript('return document.documentElement.className + " | " + document.body.innerText.slice(0,300)'));
} finally { await driver.quit(); }
