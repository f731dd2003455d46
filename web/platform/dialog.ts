import { invokePlugin } from './bridge';

/** The native folder picker; null when the user cancels. */
export const pickFolder = (options: { defaultPath?: string; title?: string } = {}) =>
  invokePlugin<string | null>('dialog', 'open', { directory: true, multiple: false, ...options });
