// A folder path typed or pasted on the home tab: an absolute path, one that
// starts with "~" (the home folder), or a "file://" URI.

/**
 * The absolute path that the text names, or null when it names none (the
 * caller then takes the failure path with the text as it is).
 */
export async function resolvePastedPath(
  text: string,
  homeFolder: () => Promise<string>,
): Promise<string | null> {
  if (text.startsWith('/')) return text;
  if (text === '~' || text.startsWith('~/')) {
    const home = await homeFolder();
    return home.startsWith('/') ? home.replace(/\/+$/, '') + text.slice(1) || '/' : null;
  }
  if (/^file:/i.test(text)) {
    let url: URL;
    try {
      url = new URL(text);
    } catch {
      return null;
    }
    if (url.protocol !== 'file:' || (url.host !== '' && url.host !== 'localhost')) return null;
    try {
      return decodeURIComponent(url.pathname);
    } catch {
      return null;
    }
  }
  return null;
}

/** True for a path that names a folder without depending on the current folder. */
export const isAbsolutePath = (path: string) => path.startsWith('/');
