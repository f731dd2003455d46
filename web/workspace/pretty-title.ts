// The shown title of a grid card: the file name with its extension, a date and
// time stamp, hyphens and underscores taken out as the "Pretty titles" options say.
import type { PrettyTitles } from '../shell/settings/schema';

const EXTENSION = /(\.[^/.]+)$/;

// A calendar date, year first (separators optional) or day first (separators
// needed), optionally followed by a time of day; with the blanks, "_" and "-"
// around it. A date glued to a digit on either side is not a date.
const YEAR_FIRST = String.raw`(?:19|20)\d{2}[-_.]?(?:0[1-9]|1[0-2])[-_.]?(?:0[1-9]|[12]\d|3[01])`;
const DAY_FIRST = String.raw`(?:0[1-9]|[12]\d|3[01])[-_.](?:0[1-9]|1[0-2])[-_.](?:19|20)\d{2}`;
const TIME = String.raw`(?:[01]\d|2[0-3])[-_.:]?[0-5]\d(?:[-_.:]?[0-5]\d)?`;
export const DATE_PATTERN = String.raw`[\s_-]*(?<!\d)(?:${YEAR_FIRST}|${DAY_FIRST})(?:[\sT_.-]*${TIME})?(?!\d)[\s_-]*`;

export function prettyTitle(name: string, options: PrettyTitles): string {
  const extension = EXTENSION.exec(name)?.[1] ?? '';
  const base = name.slice(0, name.length - extension.length);
  let title = base;
  if (options.removeDate) title = title.replace(new RegExp(DATE_PATTERN, 'g'), ' ');
  if (options.removeHyphens) title = title.replace(/-+/g, ' ');
  if (options.removeUnderscores) title = title.replace(/_+/g, ' ');
  if (options.removeDate || options.removeHyphens || options.removeUnderscores) {
    title = title.replace(/\s{2,}/g, ' ').trim();
  }
  if (title === '') title = base;
  return options.removeExtension ? title : title + extension;
}
