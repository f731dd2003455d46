// The folder index record: defaults, the overlay of stored members, the rule
// that skips an unchanged write, and the file's exact text.
import { fileInFolder } from './paths';

export const indexFileName = '.velmarinth.derur';

export const indexDescription =
  'README: An important Derur (index) file for Velmarinth (Tovaline) to keep track of folders, videos, and other metadata! deleting or modifying this file may cause data issues or unexpected behavior.';

export type JsonValue = string | number | boolean | null | JsonValue[] | { [key: string]: JsonValue };
export type JsonObject = { [key: string]: JsonValue };

/**
 * The record as the program writes it. Values read from a file are carried
 * through unchecked, and members the program does not know are kept.
 */
export interface FolderIndex {
  description: string;
  version: number;
  firstIndexed: number;
  lastIndexed: number;
  updated: number;
  totalVideos: number;
  totalFolders: number;
  destinationFolders: Record<string, JsonObject>;
  rejectDirectory: string;
  [member: string]: JsonValue;
}

export function defaultFolderIndex(now: number): FolderIndex {
  return {
    description: indexDescription,
    version: 1,
    firstIndexed: now,
    lastIndexed: now,
    updated: now,
    totalVideos: 0,
    totalFolders: 0,
    destinationFolders: {},
    rejectDirectory: '/reject',
  };
}

/** `base` overlaid with `top`: known members replaced in place, new ones appended in `top`'s order. */
export function overlay<T extends JsonObject>(base: T, top: JsonObject): T {
  // Object.fromEntries defines members, so even a "__proto__" member stays one;
  // a later entry replaces an earlier one in place.
  return Object.fromEntries([...Object.entries(base), ...Object.entries(top)]) as T;
}

/** The defaults for `now` overlaid with the members stored in the file. */
export function mergeWithDefaults(data: JsonObject, now: number): FolderIndex {
  return overlay(defaultFolderIndex(now), data);
}

/**
 * True when a write may be skipped: the file had members and every member of
 * the patch already holds the identical value. Objects and arrays never count
 * as identical.
 */
export function patchChangesNothing(data: JsonObject, merged: FolderIndex, patch: JsonObject): boolean {
  if (Object.keys(data).length === 0) return false;
  return Object.entries(patch).every(([name, value]) => {
    if (typeof value === 'object' && value !== null) return false;
    return Object.hasOwn(merged, name) && merged[name] === value;
  });
}

/**
 * The order of member names in a JSON text, at every level: an object's names
 * in file order, each with the order inside its value; an array's items; a
 * number's literal as the file wrote it; null for anything else. A script
 * object lists integer-like names ("42") first whatever their place, so the
 * order is kept beside the parsed value.
 */
export type MemberOrder = Map<string, MemberOrder> | MemberOrder[] | string | null;

/** The member order of a text that is valid JSON. */
export function memberOrderOf(text: string): MemberOrder {
  let at = 0;
  const skipSpace = () => {
    while (at < text.length && ' \t\n\r'.includes(text.charAt(at))) at++;
  };
  const readString = (): string => {
    const start = at++;
    while (text.charAt(at) !== '"') at += text.charAt(at) === '\\' ? 2 : 1;
    at++;
    return JSON.parse(text.slice(start, at)) as string;
  };
  const readValue = (): MemberOrder => {
    skipSpace();
    const first = text.charAt(at);
    if (first === '{' || first === '[') {
      at++;
      const object = first === '{' ? new Map<string, MemberOrder>() : null;
      const items: MemberOrder[] = [];
      skipSpace();
      while (text.charAt(at) !== '}' && text.charAt(at) !== ']') {
        if (object) {
          skipSpace();
          const name = readString();
          skipSpace();
          at++; // the colon
          // A repeated name keeps its first place and takes the last value, as JSON.parse does.
          object.set(name, readValue());
        } else {
          items.push(readValue());
        }
        skipSpace();
        if (text.charAt(at) === ',') at++;
        skipSpace();
      }
      at++;
      return object ?? items;
    }
    if (first === '"') {
      readString();
      return null;
    }
    const start = at;
    while (at < text.length && !',]} \t\n\r'.includes(text.charAt(at))) at++;
    const literal = text.slice(start, at);
    return first === '-' || (first >= '0' && first <= '9') ? literal : null;
  };
  return readValue();
}

/** An object's member names: those `order` knows in its order, then the others in the object's own order. */
function orderedNames(object: JsonObject, order: MemberOrder): string[] {
  const names = Object.keys(object);
  if (!(order instanceof Map)) return names;
  const known = [...order.keys()].filter((name) => Object.hasOwn(object, name));
  return [...known, ...names.filter((name) => !order.has(name))];
}

/** A number literal's exact decimal value as sign, digits without zeros at either end, and exponent. */
function decimalValue(literal: string): string | null {
  const parts = /^(-?)(\d+)(?:\.(\d+))?(?:[eE]([+-]?\d+))?$/.exec(literal);
  if (!parts) return null;
  const [, sign = '', whole = '', fraction = '', exponent = '0'] = parts;
  const digits = `${whole}${fraction}`.replace(/^0+/, '');
  if (digits === '') return '0';
  const significant = digits.replace(/0+$/, '');
  const scale = BigInt(exponent) - BigInt(fraction.length) + BigInt(digits.length - significant.length);
  return `${sign}${significant}e${scale}`;
}

/**
 * A number as written: the literal the file had for it (`stored`) when the
 * value is still the one read from it and the script's own form would change
 * what it says (an integer past 2^53, a value past the double range, more
 * digits than a double keeps), else the script's own form.
 */
function numberText(value: number, stored: string): string {
  const own = JSON.stringify(value);
  if (Number(stored) !== value) return own;
  return decimalValue(stored) === decimalValue(own) ? own : stored;
}

/** `JSON.stringify(value, null, 2)`, with every object's members in `order` where it knows them. */
function stringifyInOrder(value: JsonValue, order: MemberOrder, indent: string): string {
  if (typeof value === 'number' && typeof order === 'string') return numberText(value, order);
  if (typeof value !== 'object' || value === null) return JSON.stringify(value);
  const inner = `${indent}  `;
  if (Array.isArray(value)) {
    if (value.length === 0) return '[]';
    const items = value.map(
      (item, i) => inner + stringifyInOrder(item, Array.isArray(order) ? (order[i] ?? null) : null, inner),
    );
    return `[\n${items.join(',\n')}\n${indent}]`;
  }
  const members = orderedNames(value, order)
    .filter((name) => value[name] !== undefined)
    .map((name) => {
      const child = order instanceof Map ? (order.get(name) ?? null) : null;
      return `${inner}${JSON.stringify(name)}: ${stringifyInOrder(value[name] as JsonValue, child, inner)}`;
    });
  return members.length === 0 ? '{}' : `{\n${members.join(',\n')}\n${indent}}`;
}

/**
 * The file's text: two-space indented JSON without a newline at the end. The
 * default members come first in their order, then the members of the stored
 * file in its order (`stored`: its member order), then any new ones; inside a
 * value, the names the stored value had keep their order and new names follow.
 */
export function serializeFolderIndex(index: FolderIndex, stored: MemberOrder = null): string {
  const order = new Map<string, MemberOrder>();
  const storedMembers = stored instanceof Map ? stored : new Map<string, MemberOrder>();
  for (const name of Object.keys(defaultFolderIndex(0))) order.set(name, storedMembers.get(name) ?? null);
  for (const [name, inner] of storedMembers) if (!order.has(name)) order.set(name, inner);
  return stringifyInOrder(index, order, '');
}

export type ParsedIndex = { ok: true; data: JsonObject; order: MemberOrder } | { ok: false; error: Error };

/** Parses the file's text; anything but a JSON object is unreadable. */
export function parseIndexText(text: string): ParsedIndex {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error : new Error(String(error)) };
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    return { ok: false, error: new Error('Expected a JSON object') };
  }
  return { ok: true, data: value as JsonObject, order: memberOrderOf(text) };
}

export function indexFilePath(folder: string): string {
  return fileInFolder(folder, indexFileName);
}

/** Where an unreadable index is set aside at `now`. */
export function corruptBackupPath(folder: string, now: number): string {
  return `${indexFilePath(folder)}.corrupt-${now}`;
}
