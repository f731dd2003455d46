import { invoke } from './bridge';

export interface FolderPickerOptions {
  defaultPath?: string;
  title?: string;
}

export interface DialogCommands {
  'plugin:dialog|open': {
    args: FolderPickerOptions & { directory: boolean; multiple: boolean };
    answer: string | null;
  };
}

/** The native folder picker; null when the user cancels. */
export const pickFolder = (options: FolderPickerOptions = {}) =>
  invoke('plugin:dialog|open', { directory: true, multiple: false, ...options });
