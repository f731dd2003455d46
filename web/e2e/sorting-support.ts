// What the sorting tests share: clips made by ffmpeg, the folder's index file
// and activity log on disk, and the page as a user drives it (a folder opened
// from the home tab, the player, its notifications, real keys and clicks).
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { makeTestClip } from './clips';
import { repoRoot, sleep, startApp, waitFor, type App, type AppOptions } from './harness';

export const shots = join(repoRoot, 'build', 'e2e-screenshots');

/** Short clips of distinct colours, made at test time. */
export function makeClips(folder: string, names: string[], seconds = 4): void {
  names.forEach((name, i) => makeTestClip(join(folder, name), seconds, (i * 67) % 360, '320x180'));
}

/** Writes the folder's index file with these destinations (the rest are the program's defaults). */
export function writeIndex(folder: string, destinations: string[]): void {
  const destinationFolders = Object.fromEntries(destinations.map((key) => [key, {}]));
  writeFileSync(join(folder, '.velmarinth.derur'), JSON.stringify({ destinationFolders }, null, 2));
}

export interface LogEntry {
  timestamp: number;
  action: string;
  object?: string;
  from?: string;
  to?: string;
  message?: string;
  level?: string;
}

export function logEntries(folder: string): LogEntry[] {
  const path = join(folder, '.velmarinth.log');
  if (!existsSync(path)) return [];
  return readFileSync(path, 'utf8')
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line) as LogEntry);
}

/** Waits until the folder's activity log holds at least `count` entries. */
export function waitForLog(folder: string, count: number): Promise<true> {
  return waitFor(async () => logEntries(folder).length >= count || null, `${count} log entries`);
}

export function indexFile(folder: string): {
  destinationFolders: Record<string, unknown>;
  rejectDirectory: string;
  totalVideos: number;
} {
  return JSON.parse(readFileSync(join(folder, '.velmarinth.derur'), 'utf8'));
}

/**
 * The names of the clips in a folder: the program's own files left out, and
 * so are the temporary files of a write under way ("..velmarinth.derur.tmp-…").
 */
export function clipsIn(folder: string): string[] {
  if (!existsSync(folder)) return [];
  return readdirSync(folder, { withFileTypes: true })
    .filter((e) => e.isFile() && !/^\.+velmarinth\./.test(e.name))
    .map((e) => e.name)
    .sort();
}

/** Writes settings.json in the data folder of an instance about to start. */
export function writeSettings(dataHome: string, settings: Record<string, unknown>): void {
  const folder = join(dataHome, 'org.velmarinth.app');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'settings.json'), JSON.stringify(settings));
}

export interface Point {
  x: number;
  y: number;
}

/**
 * Starts the program with English texts, opens the folder of `clipCount`
 * clips from the home tab and plays `first` of them.
 */
export async function startSorting(
  folder: string,
  clipCount: number,
  first: string,
  options: AppOptions = {},
): Promise<{ app: App; page: SortingPage }> {
  const app = await startApp({ ...options, env: { LANG: 'en_US.UTF-8', ...options.env } });
  const page = new SortingPage(app);
  await page.openFolder(folder, clipCount);
  await page.play(first);
  return { app, page };
}

/** The page as a user drives it. */
export class SortingPage {
  constructor(readonly app: App) {}

  /** Clicks the centre of the first element matching `selector` (with `text`, when given). */
  clickOn(selector: string, text?: string): Promise<void> {
    return this.app.clickOn(selector, text);
  }

  /** Real key presses, one after another. */
  async press(...keys: string[]): Promise<void> {
    for (const key of keys) {
      await this.app.xdotool('key', '--clearmodifiers', key);
      await sleep(60);
    }
  }

  /** Holds a key for `ms` milliseconds (the X server repeats it meanwhile). */
  async hold(key: string, ms: number): Promise<void> {
    await this.app.xdotool('keydown', key);
    await sleep(ms);
    await this.app.xdotool('keyup', key);
  }

  async type(text: string): Promise<void> {
    await this.app.xdotool('type', '--delay', '20', text);
  }

  /** Opens a folder the way a user does: its path pasted on the home tab. */
  async openFolder(folder: string, clipCount: number): Promise<void> {
    const box = 'input[placeholder="Paste a folder path"]';
    // The first click on a fresh display may only bring the window the keyboard focus.
    await waitFor(async () => {
      await this.clickOn(box);
      await sleep(200);
      return this.app.script<boolean>(
        'return document.activeElement === document.querySelector(arguments[0])',
        box,
      );
    }, 'the folder path box to take the focus');
    await this.type(folder);
    await this.press('Return');
    // Every clip listed ("n of n" beside the search box), and the first cards drawn.
    await waitFor(
      () =>
        this.app.script<boolean>(
          `return document.querySelector('[data-video-count]')?.textContent.trim() === arguments[0] &&
             document.querySelectorAll('[data-video-index]').length > 0`,
          `${clipCount} of ${clipCount}`,
        ),
      `the grid of ${clipCount} clips`,
      60000,
    );
  }

  /**
   * Opens the player on a clip: a click selects its card (found by its title
   * unless `card` is given), Enter opens it.
   */
  async play(name: string, card = `[data-video-index]:has([title="${name}"])`): Promise<void> {
    await waitFor(async () => {
      await this.clickOn(card);
      await sleep(200);
      return this.app.script<boolean>(
        `const list = document.querySelector('[data-list-area]');
         const id = list?.getAttribute('aria-activedescendant');
         return document.activeElement === list && !!id && !!document.getElementById(id)?.matches(arguments[0]);`,
        card,
      );
    }, `${name} to be selected`);
    await this.press('Return');
    await waitFor(() => this.playerOpen(), 'the player to open');
    await this.waitForClip();
  }

  /** The file libmpv plays, or null while none is loaded. */
  async playing(): Promise<string | null> {
    const answer = await this.app.call('plugin:mpv|get_property', {
      windowLabel: 'main',
      name: 'path',
      format: 'string',
    });
    return answer.ok && typeof answer.value === 'string' ? answer.value : null;
  }

  playerOpen(): Promise<boolean> {
    return this.app.script<boolean>('return !!document.querySelector("[data-clip-player]")');
  }

  /** Waits until a clip other than `previous` plays (its loading cover gone); answers its name. */
  waitForClip(previous?: string): Promise<string> {
    return this.waitForPlayer(`a clip other than ${previous ?? 'none'} to play`, async () => {
      const path = await this.playedPath();
      return path && basename(path) !== previous ? basename(path) : null;
    });
  }

  /**
   * Waits until the player has gone on from `previous` to another clip and
   * settled on it: the clip plays, or its cover says it couldn't be loaded (a
   * random next clip may be a file that is no clip). Answers its name.
   */
  waitForNextClip(previous: string): Promise<string> {
    return this.waitForPlayer(`a clip other than ${previous} to play or fail to load`, async () => {
      const failed = await this.app.script<boolean>('return !!document.querySelector("[data-player-error]")');
      if (!failed) {
        const path = await this.playedPath();
        return path && basename(path) !== previous ? basename(path) : null;
      }
      const shown = await this.clipInSidebar();
      return shown !== null && shown !== previous ? shown : null;
    });
  }

  /** The name of the clip the sidebar shows: while the player is open, the one in it (the selection follows it). */
  async clipInSidebar(): Promise<string | null> {
    const path = await this.app.script<string | null>(
      'return document.querySelector("[data-clip-details]")?.getAttribute("data-clip-details") ?? null',
    );
    return path === null ? null : basename(path);
  }

  /** The file libmpv plays once its loading cover has gone, or null. */
  private async playedPath(): Promise<string | null> {
    const loading = await this.app.script<boolean>(
      'return !!document.querySelector("[data-player-loading]")',
    );
    return loading ? null : this.playing();
  }

  /** Waits up to 20 s for `probe` to answer a name while the player is open. */
  private async waitForPlayer(what: string, probe: () => Promise<string | null>): Promise<string> {
    return waitFor(async () => ((await this.playerOpen()) ? probe() : null), what, 20000).catch(
      async (error: unknown) => {
        // What the page and libmpv show at that moment, for a failure seen only on a loaded machine.
        const flag = async (name: string) =>
          (await this.app.call('plugin:mpv|get_property', { windowLabel: 'main', name, format: 'flag' }))
            .value;
        const state = {
          open: await this.playerOpen(),
          loading: await this.app.script<boolean>('return !!document.querySelector("[data-player-loading]")'),
          path: await this.playing(),
          idle: await flag('idle-active'),
          coreIdle: await flag('core-idle'),
          sidebar: await this.clipInSidebar(),
          player: await this.app.script<string>(
            'return document.querySelector("[data-clip-player]")?.textContent?.trim().slice(0, 200) ?? ""',
          ),
        };
        throw new Error(`${(error as Error).message}: ${JSON.stringify(state)}`);
      },
    );
  }

  mode(): Promise<string | null> {
    return this.app.script<string | null>(
      `const d = document.querySelector('[data-player-actions]:not([data-state="closed"])');
       if (!d) return 'normal';
       if (d.querySelector('[data-player-name-box]')) return 'newFolder';
       return d.textContent.includes('Move to') || d.textContent.includes('New folder') ? 'folders' : 'open';`,
    );
  }

  /** The texts of the notifications shown. */
  toasts(): Promise<string[]> {
    return this.app.script<string[]>(
      `return [...document.querySelectorAll('[data-sonner-toast]')].map((t) =>
         (t.querySelector('[data-title]')?.textContent ?? t.textContent).trim())`,
    );
  }

  waitForToast(text: string, timeoutMs = 10000): Promise<true> {
    return waitFor(
      async () => (await this.toasts()).includes(text) || null,
      `the notification "${text}"`,
      timeoutMs,
    );
  }

  /**
   * Rests the pointer on a notification, which holds its timer (as a user
   * reading it does). The pointer moves again until the notification area
   * says it is held: a toast still sliding in may miss the first move.
   */
  async hoverToast(text: string): Promise<void> {
    await waitFor(async () => {
      const point = await this.app.script<Point | null>(
        `const toast = [...document.querySelectorAll('[data-sonner-toast]')].find(
             (t) => (t.querySelector('[data-title]')?.textContent ?? '').trim() === arguments[0]);
           if (!toast) return null;
           const r = toast.getBoundingClientRect();
           return r.width ? { x: Math.round(r.left + 20), y: Math.round(r.top + r.height / 2) } : null;`,
        text,
      );
      if (!point) return null;
      await this.app.xdotool('mousemove', String(point.x), String(point.y));
      await this.app.xdotool('mousemove_relative', '--', '1', '1');
      await sleep(100);
      return this.app.script<boolean>(
        `return [...document.querySelectorAll('[data-sonner-toast]')].some(
             (t) => (t.querySelector('[data-title]')?.textContent ?? '').trim() === arguments[0] &&
                    t.getAttribute('data-expanded') === 'true')`,
        text,
      );
    }, `the notification "${text}" to be held`);
  }

  /**
   * Takes the pointer off the notifications and waits until they have all
   * gone. A click on a notification's text first: the notification area holds
   * every timer from a press on it (an Undo clicked) until it sees a release.
   */
  async clearToasts(): Promise<void> {
    const point = await this.app.script<Point | null>(
      `const r = document.querySelector('[data-sonner-toast]')?.getBoundingClientRect();
       return r?.width ? { x: Math.round(r.left + 12), y: Math.round(r.top + r.height / 2) } : null;`,
    );
    if (point) await this.app.click(point.x, point.y);
    await this.app.xdotool('mousemove', '20', '450');
    await waitFor(async () => (await this.toasts()).length === 0, 'the notifications to go', 30000);
  }

  /**
   * Takes the keyboard into the notifications (Alt+T) and on with Tab to a
   * notification's button: the one labelled `label`, or any.
   */
  async focusToastButton(label?: string): Promise<void> {
    await this.press('alt+t');
    await waitFor(
      async () => {
        await this.press('Tab');
        return this.app.script<boolean>(
          `const button = document.activeElement;
         return !!button?.matches('[data-sonner-toaster] button') &&
                (arguments[0] === null || button.textContent.trim() === arguments[0]);`,
          label ?? null,
        );
      },
      `the focus on ${label ?? 'a notification'}`,
    );
  }

  /** Clicks the action button of the newest notification with this text. */
  async clickToastAction(text: string, label: string): Promise<void> {
    const point = await waitFor(
      () =>
        this.app.script<Point | null>(
          `const [text, label] = arguments;
           const toast = [...document.querySelectorAll('[data-sonner-toast]')].find(
             (t) => (t.querySelector('[data-title]')?.textContent ?? '').trim() === text);
           const button = toast && [...toast.querySelectorAll('button')].find((b) => b.textContent.trim() === label);
           if (!button) return null;
           const r = button.getBoundingClientRect();
           return r.width ? { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) } : null;`,
          text,
          label,
        ),
      `the "${label}" button of "${text}"`,
    );
    await this.app.click(point.x, point.y);
  }

  /** The labels of the list display's items, and the selected one. */
  listItems(): Promise<{ labels: string[]; selected: string | null }> {
    return this.app.script(
      `const items = [...document.querySelectorAll('[data-action-list] [data-item]')];
       return { labels: items.map((i) => i.textContent.trim()),
                selected: items.find((i) => i.getAttribute('aria-selected') === 'true')?.textContent.trim() ?? null };`,
    );
  }

  async waitForMode(mode: string): Promise<void> {
    await waitFor(async () => (await this.mode()) === mode, `the player in ${mode} mode`);
  }

  /**
   * Replaces the whole text of the rename dialog's name box and submits it
   * with Enter, once the box has the focus: a click that gives it the focus
   * can reach the page after keys typed at once behind it.
   */
  async submitName(name: string): Promise<void> {
    await waitFor(
      () =>
        this.app.script<boolean>('return !!document.activeElement?.matches("[data-rename-dialog] input")'),
      'the focus in the name box',
    );
    await this.press('ctrl+a');
    await this.type(name);
    await this.press('Return');
  }

  /** Waits until the rename dialog's error line says a file of that name is there already. */
  async waitForNameTaken(): Promise<void> {
    await waitFor(
      async () => (await this.renameError()) === 'A file with that name already exists' || null,
      'the taken-name line',
    );
  }

  /** Waits until the renamed clip is in the folder under its new name. */
  async waitForRenamedFile(folder: string, name: string): Promise<void> {
    await waitFor(async () => clipsIn(folder).includes(name) || null, 'the renamed file');
  }

  /** The rename dialog's error line, or null while none shows. */
  renameError(): Promise<string | null> {
    return this.app.script<string | null>(
      'return document.querySelector("[data-rename-error]")?.textContent.trim() ?? null',
    );
  }

  /** Switches between light and dark with the title bar's button. */
  async setDark(dark: boolean): Promise<void> {
    const shown = async () =>
      (await this.app.script<boolean>("return document.documentElement.classList.contains('dark')")) === dark;
    for (let attempt = 0; !(await shown()); attempt++) {
      if (attempt === 3) throw new Error(`the ${dark ? 'dark' : 'light'} theme never showed`);
      await this.clickOn('[aria-label="Toggle theme"]');
      // A busy machine can take a while to show the click: a second click before
      // then would toggle the theme back.
      await waitFor(shown, `the ${dark ? 'dark' : 'light'} theme`, 5000).catch(() => undefined);
    }
  }
}
