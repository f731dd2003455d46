// The date line of a grid card: "Dec 12, 2026", in United States English
// whatever the system's language, in the local time zone.
import { format, isValid } from 'date-fns';

export function cardDate(date: Date | null): string | null {
  return date && isValid(date) ? format(date, 'MMM d, yyyy') : null;
}
