// A step the tests and benchmarks of the real program share: typing a folder
// path into the home tab, as a user does.
import { waitFor, type App } from './harness';

/** Types `folder` into the home tab's path field, ready for Enter. */
export async function typeFolderPath(app: App, folder: string): Promise<void> {
  // The program's first pointer press reaches the page only seconds later: press once on
  // empty space and wait for it, so that later clicks arrive in order.
  await app.script('window.__presses = 0; addEventListener("pointerdown", () => window.__presses++, true);');
  await app.click(1200, 700);
  await waitFor(() => app.script<boolean>('return window.__presses > 0'), 'the first press', 30_000);
  const selector = 'input[placeholder="Paste a folder path"]';
  const field = await app.centre(selector, undefined, 30_000);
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
