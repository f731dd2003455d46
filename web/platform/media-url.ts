// Local files as the media server's URLs.

/** The media server URL of a local file: each path segment percent-encoded. */
export function mediaUrl(base: string, path: string): string {
  const absolute = path.startsWith('/') ? path : `/${path}`;
  return base + absolute.split('/').map(encodeURIComponent).join('/');
}

/**
 * A media server URL marked as a thumbnail grab's: the server holds back what
 * a grab's read would send beyond its first part for a moment, since the grab
 * lets go as soon as it has drawn its still.
 */
export function stillGrabUrl(url: string): string {
  return `${url}${url.includes('?') ? '&' : '?'}still`;
}

/**
 * The media server address for a file: the same one for a path every time, and
 * the paths spread over the addresses, because the web view opens at most six
 * connections to one address and the page loads more clips than that at once.
 */
export function mediaBaseFor(bases: readonly string[], fallback: string, path: string): string {
  if (bases.length < 2) return bases[0] ?? fallback;
  // FNV-1a, then mixed so that the low bits depend on every character.
  let hash = 0x811c9dc5;
  for (let i = 0; i < path.length; i++) hash = Math.imul(hash ^ path.charCodeAt(i), 0x01000193);
  hash = Math.imul(hash ^ (hash >>> 16), 0x85ebca6b);
  hash = Math.imul(hash ^ (hash >>> 13), 0xc2b2ae35);
  hash ^= hash >>> 16;
  return bases[(hash >>> 0) % bases.length]!;
}
