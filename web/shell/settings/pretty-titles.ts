// The "Pretty titles" options: four tick boxes kept as one record.
import type { PrettyTitles } from './schema';

export type PrettyTitleOption = keyof PrettyTitles;

export const prettyTitleOptions: { key: PrettyTitleOption; label: string }[] = [
  { key: 'removeExtension', label: 'Remove extension' },
  { key: 'removeDate', label: 'Remove date' },
  { key: 'removeHyphens', label: 'Remove hyphens' },
  { key: 'removeUnderscores', label: 'Remove underscores' },
];

/** A new record with the four current members and one of them replaced. */
export function withPrettyTitleOption(
  current: PrettyTitles,
  option: PrettyTitleOption,
  on: boolean,
): PrettyTitles {
  return {
    removeExtension: current.removeExtension,
    removeDate: current.removeDate,
    removeHyphens: current.removeHyphens,
    removeUnderscores: current.removeUnderscores,
    [option]: on,
  };
}
