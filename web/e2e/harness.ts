// End-to-end harness: the real program under its own Xvfb display, started by
// WebKitWebDriver, driven through the page's bridge, with real X input.
import { spawn, execFile, execFileSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { Builder, Capabilities, error as webDriverErrors, type WebDriver } from 'selenium-webdriver';

const run = promisify(execFile);
const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '../..');
export const appBinary = process.env.VM_APP_BINARY ?? join(repoRoot, 'build/src/app/velmarinth');

export interface AppOptions {
  /** XDG_DATA_HOME of the instance; a fresh temporary folder when absent. */
  dataHome?: string;
  /** XDG_CACHE_HOME of the instance; a fresh temporary folder when absent. */
  cacheHome?: string;
  /** Extra environment for the program. */
  env?: Record<string, string>;
}

export interface BridgeAnswer {
  ok: boolean;
  value: unknown;
}

export interface App {
  driver: WebDriver;
  display: string;
  dataHome: string;
  cacheHome: string;
  /** Calls the page's bridge; resolves with the value or rejects with the native error value. */
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  /** Posts a bridge message without waiting for its answer (for calls that end the page). */
  post(cmd: string, args?: Record<string, unknown>): Promise<void>;
  /** Calls the bridge and answers both outcomes. */
  call(cmd: string, args?: Record<string, unknown>): Promise<BridgeAnswer>;
  /** Runs script in the page (WebDriver executeScript). */
  script<T = unknown>(source: string, ...args: unknown[]): Promise<T>;
  /** Runs async script in the page; the last argument is the callback. */
  asyncScript<T = unknown>(source: string, ...args: unknown[]): Promise<T>;
  /** The media server URL of a local file, as the page's convertFileSrc builds it. */
  mediaUrl(path: string): Promise<string>;
  /** Screenshot of the whole X display (includes native drawing such as video). */
  xScreenshot(file: string): Promise<void>;
  /** Runs xdotool on the instance's display. */
  xdotool(...args: string[]): Promise<string>;
  /** Reads the X clipboard in one target format (xclip), e.g. "text/uri-list". */
  clipboard(target: string): Promise<string>;
  /** Sends a key combination (xdotool syntax, e.g. "ctrl+f") with real X input. */
  key(combo: string): Promise<void>;
  /** Clicks at window coordinates with a real X pointer (button 1 left, 3 right). */
  click(x: number, y: number, button?: number): Promise<void>;
  /**
   * Waits for the first element matching `selector` (whose trimmed text is
   * `text`, when given), scrolls it into view and answers its centre; waits
   * `timeoutMs` at most (the harness's usual 10 s when not given).
   */
  centre(selector: string, text?: string, timeoutMs?: number): Promise<{ x: number; y: number }>;
  /** Clicks the centre of that element with a real X pointer. */
  clickOn(selector: string, text?: string, button?: number): Promise<void>;
  /** The exit status once the program has ended, or null while it runs. */
  exitStatus(): number | null;
  /** Waits until the program has ended and answers its exit status. */
  waitForExit(timeoutMs?: number): Promise<number>;
  /** Ends the session, the driver and the display; removes temporary folders it made. */
  quit(): Promise<void>;
}

function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolvePort(port));
    });
  });
}

async function waitForPort(port: number, timeoutMs: number): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const open = await new Promise<boolean>((done) => {
      const socket = connect(port, '127.0.0.1');
      socket.once('connect', () => {
        socket.destroy();
        done(true);
      });
      socket.once('error', () => done(false));
    });
    if (open) return;
    if (Date.now() > deadline) throw new Error(`port ${port} did not open`);
    await sleep(50);
  }
}

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export async function waitFor<T>(
  probe: () => Promise<T | null | undefined | false>,
  what: string,
  timeoutMs = 10000,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

/** Starts Xvfb on a free display number; answers the display and the process. */
async function startDisplay(): Promise<{ display: string; process: ChildProcess }> {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x900x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise<string>((done, reject) => {
    let text = '';
    const pipe = xvfb.stdio[3];
    if (!pipe) {
      reject(new Error('Xvfb has no display pipe'));
      return;
    }
    pipe.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes('\n')) done(`:${text.trim()}`);
    });
    xvfb.once('exit', () => reject(new Error('Xvfb ended before it chose a display')));
  });
  return { display, process: xvfb };
}

function killGroup(child: ChildProcess | null): void {
  if (!child?.pid) return;
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {
    // already gone
  }
}

/** The program running on an X display. */
export function programOnDisplay(display: string): number {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (
        readFileSync(`/proc/${entry}/comm`, 'utf8').trim() === 'velmarinth' &&
        readFileSync(`/proc/${entry}/environ`, 'utf8').includes(`DISPLAY=${display}\0`)
      )
        return Number(entry);
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  throw new Error('the program is not running');
}

export async function startApp(options: AppOptions = {}): Promise<App> {
  const made: string[] = [];
  const temp = (name: string) => {
    const dir = mkdtempSync(join(tmpdir(), `vm-e2e-${name}-`));
    made.push(dir);
    return dir;
  };
  const dataHome = options.dataHome ?? temp('data');
  const cacheHome = options.cacheHome ?? temp('cache');
  const exitFile = join(temp('exit'), 'status');

  const { display, process: xvfb } = await startDisplay();
  const port = await freePort();
  const env = {
    ...process.env,
    ...options.env,
    DISPLAY: display,
    GDK_BACKEND: 'x11',
    XDG_DATA_HOME: dataHome,
    XDG_CACHE_HOME: cacheHome,
    VM_APP_BINARY: appBinary,
    VM_EXIT_FILE: exitFile,
  };
  const driverProcess = spawn('dbus-run-session', ['--', 'WebKitWebDriver', `--port=${port}`], {
    env,
    detached: true,
    stdio: ['ignore', 'ignore', process.env.VM_E2E_VERBOSE ? 'inherit' : 'ignore'],
  });
  let driver: WebDriver;
  try {
    await waitForPort(port, 10000);
    const capabilities = new Capabilities();
    capabilities.setBrowserName('velmarinth');
    capabilities.set('webkitgtk:browserOptions', { binary: join(here, 'run-app.sh'), args: [] });
    driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities(capabilities)
      .build();
    await driver.manage().setTimeouts({ script: 30000 });
    await waitFor(
      async () =>
        (await driver.executeScript<boolean>(
          "return location.href.startsWith('app://localhost/') && document.readyState === 'complete' && !!window.__velmarinth",
        )) || null,
      'the page to load',
    );
  } catch (error) {
    killGroup(driverProcess);
    xvfb.kill();
    throw error;
  }

  const exitStatus = () => (existsSync(exitFile) ? Number(readFileSync(exitFile, 'utf8').trim()) : null);

  const call = async (cmd: string, args: Record<string, unknown> = {}): Promise<BridgeAnswer> => {
    const answer = await driver.executeAsyncScript<{ answer?: string; error?: string }>(
      `const [cmd, args, done] = arguments;
       const handler = window.webkit.messageHandlers[window.__velmarinth.handler];
       handler.postMessage(JSON.stringify({ cmd, args })).then(
         (answer) => done({ answer }),
         (error) => done({ error: String(error && error.message ? error.message : error) }));`,
      cmd,
      args,
    );
    if (answer.error !== undefined) return { ok: false, value: answer.error };
    const text = answer.answer ?? '';
    return { ok: text.startsWith('1'), value: JSON.parse(text.slice(1)) as unknown };
  };

  const xdotool = async (...args: string[]) => (await run('xdotool', args, { env })).stdout.trim();
  const centre = (selector: string, text?: string, timeoutMs?: number) =>
    waitFor(
      () =>
        driver.executeScript<{ x: number; y: number } | null>(
          `const [selector, text] = arguments;
           const el = [...document.querySelectorAll(selector)].find((e) => text == null || e.textContent.trim() === text);
           if (!el) return null;
           el.scrollIntoView({ block: 'nearest' });
           const r = el.getBoundingClientRect();
           return r.width ? { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) } : null;`,
          selector,
          text ?? null,
        ),
      `${selector} ${text ?? ''}`,
      timeoutMs,
    );

  return {
    driver,
    display,
    dataHome,
    cacheHome,
    call,
    async post(cmd: string, args: Record<string, unknown> = {}) {
      // On a slow machine the call can end the page before WebDriver has the
      // script's answer, which then fails without a message; what the call did
      // (an exit, say) is for the caller to check.
      await driver
        .executeScript(
          `const [cmd, args] = arguments;
         const handler = window.webkit.messageHandlers[window.__velmarinth.handler];
         // Posted after this script has answered: the call may end the page.
         setTimeout(() => handler.postMessage(JSON.stringify({ cmd, args })).catch(() => undefined), 50);`,
          cmd,
          args,
        )
        .catch((error: unknown) => {
          if (!(error instanceof webDriverErrors.WebDriverError) || error.message !== '') throw error;
        });
    },
    async invoke<T>(cmd: string, args: Record<string, unknown> = {}) {
      const { ok, value } = await call(cmd, args);
      if (!ok) throw value;
      return value as T;
    },
    script: <T>(source: string, ...args: unknown[]) => driver.executeScript<T>(source, ...args),
    asyncScript: <T>(source: string, ...args: unknown[]) => driver.executeAsyncScript<T>(source, ...args),
    async mediaUrl(path: string) {
      const base = await driver.executeScript<string>('return window.__velmarinth.mediaBase');
      return base + path.split('/').map(encodeURIComponent).join('/');
    },
    async xScreenshot(file: string) {
      await run('import', ['-window', 'root', file], { env });
    },
    xdotool,
    async clipboard(target: string) {
      return (await run('xclip', ['-o', '-selection', 'clipboard', '-t', target], { env })).stdout;
    },
    async key(combo: string) {
      await xdotool('mousemove', '600', '400');
      await xdotool('key', '--clearmodifiers', combo);
    },
    async click(x: number, y: number, button = 1) {
      await xdotool('mousemove', String(x), String(y));
      await xdotool('click', String(button));
    },
    centre,
    async clickOn(selector: string, text?: string, button = 1) {
      const { x, y } = await centre(selector, text);
      await xdotool('mousemove', String(x), String(y));
      await xdotool('click', String(button));
    },
    exitStatus,
    waitForExit: (timeoutMs = 10000) =>
      waitFor(
        async () => {
          const status = exitStatus();
          return status === null ? null : { status };
        },
        'the program to exit',
        timeoutMs,
      ).then((r) => r.status),
    async quit() {
      // Once the program has ended there is no session left to close.
      if (exitStatus() === null) await driver.quit().catch(() => undefined);
      killGroup(driverProcess);
      xvfb.kill();
      for (const dir of made) {
        if (dir !== options.dataHome && dir !== options.cacheHome)
          rmSync(dir, { recursive: true, force: true });
      }
    },
  };
}

/** A temporary folder for a test's own files. */
export function tempFolder(name: string): string {
  return mkdtempSync(join(tmpdir(), `vm-e2e-${name}-`));
}

/**
 * Makes a folder refuse changes, or lets it take them again. chattr +i holds
 * for root too; a plain read-only mode stops only other users.
 */
export function makeReadOnly(folder: string, on: boolean): void {
  if (process.getuid?.() === 0) execFileSync('chattr', [on ? '+i' : '-i', folder]);
  else execFileSync('chmod', [on ? '555' : '755', folder]);
}

/** The folder index file's members, in the order the file stores them. */
export const indexFileMembers = [
  'description',
  'version',
  'firstIndexed',
  'lastIndexed',
  'updated',
  'totalVideos',
  'totalFolders',
  'destinationFolders',
  'rejectDirectory',
];
