// The date line of a grid card: "Dec 12, 2026", in United States English
// whatever the system's language, in the local time zone.
import { format, isValid } from 'date-fns';

/** The date of a time in milliseconds since the epoch; null for none. */
export function cardDate(time: number | null): string | null {
  if (time === null) return null;
  const date = new Date(time);
  return isValid(date) ? format(date, 'MMM d, yyyy') : null;
}
