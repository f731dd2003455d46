// Lines of a folder's activity log: what an entry holds, how it is written as
// one line, and how the log's tail is read back into entries.
import { fileInFolder } from './paths';

export const activityActions = [
  'reject',
  'restore',
  'delete',
  'edit',
  'move',
  'copy',
  'rename',
  'stream',
  'view',
  'sort',
  'set-rejects',
  'disconnect',
  'connect',
] as const;

export type ActivityAction = (typeof activityActions)[number];

export const activityLogFileName = '.velmarinth.log';
export const activityRotateBytes = 5_242_880;
export const activityTailBytes = 65_536;
export const activityRecentLimit = 50;

export interface ActivityEntry {
  /** Milliseconds since the Unix epoch. */
  timestamp: number;
  action: ActivityAction;
  object?: string;
  from?: string;
  to?: string;
  message?: string;
  level?: 'info';
}

/** An entry as a writer hands it over: the time is added when it is written. */
export type ActivityInput = Omit<ActivityEntry, 'timestamp'>;

export function activityLogPath(folder: string): string {
  return fileInFolder(folder, activityLogFileName);
}

/** Where a log is set aside when it has grown too large. */
export function rotatedLogPath(folder: string): string {
  return `${activityLogPath(folder)}.1`;
}

/** The entry to write: `timestamp` first, then the writer's members in its order, absent ones left out. */
export function stampEntry(entry: ActivityInput, now: number): ActivityEntry {
  const present = Object.entries(entry).filter(([, value]) => value !== undefined && value !== null);
  return Object.fromEntries([['timestamp', now], ...present]) as ActivityEntry;
}

/**
 * The text appended for `entry`: compact JSON and "\n", preceded by a "\n"
 * when the log does not end with one (a line cut short by a crash), so the
 * new entry starts on its own line.
 */
export function entryLine(entry: ActivityEntry, logEndsMidLine: boolean): string {
  return `${logEndsMidLine ? '\n' : ''}${JSON.stringify(entry)}\n`;
}

export function needsRotation(size: number): boolean {
  return size > activityRotateBytes;
}

/** Where the tail read of a log of `size` bytes starts. */
export function tailOffset(size: number): number {
  return Math.max(0, size - activityTailBytes);
}

function isEntry(value: unknown): value is ActivityEntry {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * The last `count` entries of a tail read from `offset`, newest first. A read
 * from inside the file drops its first piece (possibly the end of a cut
 * line); pieces that are not JSON objects are skipped.
 */
export function parseTail(bytes: Uint8Array, offset: number, count: number): ActivityEntry[] {
  const pieces = new TextDecoder().decode(bytes).split('\n');
  if (offset > 0) pieces.shift();
  const entries: ActivityEntry[] = [];
  for (const piece of pieces) {
    if (piece.trim() === '') continue;
    try {
      const value: unknown = JSON.parse(piece);
      if (isEntry(value)) entries.push(value);
    } catch {
      // A line cut short or edited by hand.
    }
  }
  return entries.slice(-count).reverse();
}
