// One string for each distinct short text that tens of thousands of records
// hold (a clip's type, "MP4"): each slice or case change makes a new string,
// and the web view keeps every copy apart.

const shared = new Map<string, string>();
/** Distinct texts kept; beyond them a text is answered as it is. */
const sharedLimit = 256;

/** The one kept string equal to `text`. */
export function sharedText(text: string): string {
  const known = shared.get(text);
  if (known !== undefined) return known;
  if (shared.size < sharedLimit) shared.set(text, text);
  return text;
}
