// The text of an error as the user sees it: native errors arrive as strings,
// and a path they quote shows as names are shown.
import { shownName } from './shown-name';

export function errorText(error: unknown): string {
  if (typeof error === 'string') return shownName(error);
  if (error instanceof Error) return shownName(error.message);
  return shownName(String(error));
}
