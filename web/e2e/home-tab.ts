// Steps the tests and benchmarks of the real program share: finding an
// element on screen and typing a folder path into the home tab, as a user does.
import { waitFor, type App } from './harness';

/** Centre of the first element matching the selector, in window pixels, once it has a size. */
export async function centreOf(
  app: App,
  selector: string,
  timeoutMs = 30_000,
): Promise<{ x: number; y: number }> {
  return waitFor(
    () =>
      app.script<{ x: number; y: number } | null>(
        `const el = document.querySelector(arguments[0]);
         if (!el) return null;
         const r = el.getBoundingClientRect();
         return r.width ? { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) } : null;`,
        selector,
      ),
    selector,
    timeoutMs,
  );
}

/** Types `folder` into the home tab's path field, ready for Enter. */
export async function typeFolderPath(app: App, folder: string): Promise<void> {
  // The program's first pointer press reaches the page only seconds later: press once on
  // empty space and wait for it, so that later clicks arrive in order.
  await app.script('window.__presses = 0; addEventListener("pointerdown", () => window.__presses++, true);');
  await app.click(1200, 700);
  await waitFor(() => app.script<boolean>('return window.__presses > 0'), 'the first press', 30_000);
  const selector = 'input[placeholder="Paste a folder path"]';
  const field = await centreOf(app, selector);
  await app.click(field.x, field.y);
  await waitFor(
    () => app.script<boolean>('return document.activeElement?.matches(arguments[0])', selector),
    'the field',
  );
  await app.xdotool('type', '--delay', '5', folder);
  await waitFor(
    () =>
      app.script<boolean>(
        'return document.querySelector(arguments[0]).value === arguments[1]',
        selector,
        folder,
      ),
    'the typed path',
  );
}
