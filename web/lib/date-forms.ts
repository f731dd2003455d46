// The fixed United States English date forms of the folder view, in the local
// time zone whatever the system's language. Each answers null for a value
// that is not a valid time (a hand-edited index or log), so a view can show
// its own placeholder instead of failing.
import { format } from 'date-fns';

// A time is a Date or milliseconds since the epoch; anything else (a value
// read from a file) counts as invalid.
function valid(value: unknown): Date | null {
  const date = typeof value === 'number' ? new Date(value) : value instanceof Date ? value : null;
  return date && !Number.isNaN(date.getTime()) ? date : null;
}

function formatted(value: unknown, pattern: string): string | null {
  const date = valid(value);
  return date && format(date, pattern);
}

/** Dec 12, 2026 */
export const formatMediumDate = (value: unknown) => formatted(value, 'MMM d, yyyy');

/** Dec 12, 2026, 11:59 PM */
export const formatMediumDateTime = (value: unknown) => formatted(value, 'MMM d, yyyy, h:mm a');

/** 12/12/2026 23:59 */
export const formatNumericDateTime = (value: unknown) => formatted(value, 'MM/dd/yyyy HH:mm');

/** 23:59 */
export const formatClockTime = (value: unknown) => formatted(value, 'HH:mm');

/** December 12th, 2026 at 11:59:59 PM GMT+1 (minutes of the offset only when not whole: GMT+5:30) */
export const formatLongDateTime = (value: unknown) => formatted(value, "MMMM do, yyyy 'at' h:mm:ss a O");
