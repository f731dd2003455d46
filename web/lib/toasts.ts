// The program's toasts: svelte-sonner's, with every text shown as names are
// shown (a clip's name or a path quoted in a message shows each byte that is
// not UTF-8 as U+FFFD). Each call looks svelte-sonner's toast up when it is
// made, so tests may replace or watch that one.
import { toast as sonner, type ExternalToast } from 'svelte-sonner';
import { shownName } from './shown-name';

type Kind = 'success' | 'error' | 'warning' | 'info';

const shown =
  (kind: Kind) =>
  (message: string, ...options: [ExternalToast?]): string | number =>
    sonner[kind](shownName(message), ...options);

export const toast = {
  success: shown('success'),
  error: shown('error'),
  warning: shown('warning'),
  info: shown('info'),
};
