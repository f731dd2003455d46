// The keyboard-shortcut guard and the navigation policy with real X input.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sleep, startApp, waitFor, type App } from './harness';

describe('guard and navigation', () => {
  let app: App;
  beforeAll(async () => {
    app = await startApp();
    await app.script(`
      window.__seen = [];
      window.addEventListener('keydown', (e) => {
        window.__seen.push([e.key.toLowerCase(), e.ctrlKey, e.altKey, e.shiftKey, e.defaultPrevented].join(':'));
      });
      window.addEventListener('contextmenu', (e) => window.__seen.push('contextmenu:' + e.defaultPrevented));
    `);
  });
  afterAll(async () => {
    await app?.quit();
  });

  const seen = () => app.script<string[]>('return window.__seen.splice(0)');

  it('cancels Ctrl+F, Ctrl+Shift+G, F3 and Ctrl+R but not Ctrl+Alt+F or Ctrl+Shift+F', async () => {
    await seen();
    for (const combo of ['ctrl+f', 'ctrl+alt+f', 'ctrl+shift+g', 'F3', 'ctrl+shift+f', 'ctrl+r', 'alt+F3']) {
      await app.key(combo);
    }
    const events = await waitFor(async () => {
      const got = await app.script<string[]>('return window.__seen.slice()');
      return got.filter((e) => !/^(control|alt|shift):/.test(e)).length >= 7 ? got : null;
    }, 'the key events').catch(async (error: unknown) => {
      throw new Error(`${String(error)}: ${JSON.stringify(await seen())}`);
    });
    const keys = events.filter((e) => !/^(control|alt|shift):/.test(e));
    expect(keys).toEqual([
      'f:true:false:false:true',
      'f:true:true:false:false',
      'g:true:false:true:true',
      'f3:false:false:false:true',
      'f:true:false:true:false',
      'r:true:false:false:true',
      'f3:false:true:false:false',
    ]);
  });

  it('cancels Shift+Tab, as a keyboard sends it, so the focus stays; Tab alone moves it', async () => {
    // With Shift held the keyboard sends ISO_Left_Tab, whose key WebKitGTK reports as "Unidentified".
    await app.script(`
      for (const name of ['first', 'second']) {
        const field = document.createElement('input');
        field.id = '__guard-' + name;
        document.body.append(field);
      }
      window.__focusedId = () => document.activeElement?.id ?? '';`);
    try {
      await app.script("document.getElementById('__guard-second').focus()");
      await seen();
      await app.key('shift+Tab');
      await waitFor(
        async () =>
          (await app.script<string[]>('return window.__seen.slice()')).some((e) =>
            /^(unidentified|tab):/.test(e),
          ) || null,
        'the Shift+Tab event',
      );
      await sleep(200);
      expect(await app.script<string>('return window.__focusedId()')).toBe('__guard-second');
      expect((await seen()).filter((e) => !/^(control|alt|shift):/.test(e))).toEqual([
        'unidentified:false:false:true:true',
      ]);

      await app.script("document.getElementById('__guard-first').focus()");
      await app.key('Tab');
      await waitFor(
        async () => (await app.script<string>('return window.__focusedId()')) !== '__guard-first' || null,
        'Tab to move the focus',
      );
      expect((await seen()).filter((e) => !/^(control|alt|shift):/.test(e))).toEqual([
        'tab:false:false:false:false',
      ]);
    } finally {
      await app.script("document.querySelectorAll('[id^=__guard-]').forEach((e) => e.remove())");
    }
  });

  it('cancels the built-in context menu while the page still hears the event', async () => {
    await seen();
    await app.click(500, 300, 3);
    const events = await waitFor(async () => {
      const got = await app.script<string[]>('return window.__seen.slice()');
      return got.includes('contextmenu:true') ? got : null;
    }, 'the context menu event');
    expect(events).toContain('contextmenu:true');
    await app.key('Escape');
  });

  it('opens no built-in menu or emoji chooser from the Menu key, Shift+F10, Ctrl+. or Ctrl+;, so the next keys still reach the page', async () => {
    for (const combo of ['Menu', 'shift+F10', 'ctrl+period', 'ctrl+semicolon']) {
      await seen();
      await app.key(combo);
      await sleep(300);
      await app.key('x');
      const events = await waitFor(async () => {
        const got = await app.script<string[]>('return window.__seen.slice()');
        return got.some((e) => e.startsWith('x:')) ? got : null;
      }, `"x" after ${combo}`).catch(async (error: unknown) => {
        await app.key('Escape');
        throw error;
      });
      expect(events.filter((e) => e.startsWith('x:'))).toEqual(['x:false:false:false:false']);
    }
  });

  it('keeps running through F7 (caret browsing) and the keys after it', async () => {
    await seen();
    for (let i = 0; i < 2; i++) {
      for (const combo of ['F7', 'a', 'Left', 'F7', 'Escape']) {
        await app.key(combo);
        await sleep(400);
      }
    }
    expect(app.exitStatus()).toBeNull();
    const keys = (await seen()).filter((e) => !/^(control|alt|shift):/.test(e));
    expect(keys).toEqual([
      ...['f7:false:false:false:true', 'a:false:false:false:false', 'arrowleft:false:false:false:false'],
      ...['f7:false:false:false:true', 'escape:false:false:false:false'],
      ...['f7:false:false:false:true', 'a:false:false:false:false', 'arrowleft:false:false:false:false'],
      ...['f7:false:false:false:true', 'escape:false:false:false:false'],
    ]);
  });

  it('keeps the page when it is sent to a file:// or web address', async () => {
    await app.script('window.__marker = 42;');
    for (const target of ['file:///etc/hostname', 'https://example.com/']) {
      await app.script('location.href = arguments[0];', target);
      await sleep(700);
      expect(await app.script<string>('return location.href')).toBe('app://localhost/index.html');
      expect(await app.script<number>('return window.__marker')).toBe(42);
    }
  });

  it('opens no second window from window.open', async () => {
    expect(await app.script<unknown>("return window.open('app://localhost/index.html')")).toBeNull();
    await sleep(300);
    const ids = await app.xdotool('search', '--onlyvisible', '--name', '^velmarinth$');
    expect(ids.split('\n').filter(Boolean)).toHaveLength(1);
  });
});
