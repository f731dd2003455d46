// The check for the latest released version.
import { productUrl } from '../../platform/bridge';
import { httpGet } from '../../platform/http';

/** Turns one dotted part into a number; a part that is not a whole number counts as 0. */
function partValue(part: string | undefined): number {
  if (part === undefined) return 0;
  const digits = /^\s*(\d+)/.exec(part);
  return digits?.[1] === undefined ? 0 : Number(digits[1]);
}

/**
 * True when `installed` is lower than `latest` in the order of dotted
 * version numbers, compared part by part from the left. A part that does not
 * start with digits counts as 0, and missing parts count as 0 ("1.2" = "1.2.0").
 */
export function isVersionLower(installed: string, latest: string): boolean {
  const a = installed.trim().replace(/^v/i, '').split('.');
  const b = latest.trim().replace(/^v/i, '').split('.');
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    const x = partValue(a[i]);
    const y = partValue(b[i]);
    if (x !== y) return x < y;
  }
  return false;
}

/**
 * One GET of "api/version" on the product's web server; gives the reply body
 * parsed as JSON. A reply that is not a success is released unread.
 */
export async function checkLatestVersion(): Promise<unknown> {
  const response = await httpGet(productUrl('api/version'));
  if (response.status < 200 || response.status > 299) {
    await response.release();
    throw new Error(`HTTP error: ${response.status}`);
  }
  return JSON.parse(await response.text()) as unknown;
}

/** The shown text of a version reply: a string or number as it is, a record's "version" member. */
export function versionText(reply: unknown): string {
  if (reply !== null && typeof reply === 'object' && 'version' in reply) return String(reply.version);
  return String(reply);
}
