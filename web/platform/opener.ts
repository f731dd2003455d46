import { invoke } from './bridge';

export interface OpenerCommands {
  'plugin:opener|open_path': { args: { path: string }; answer: null };
  'plugin:opener|reveal_item_in_dir': { args: { path: string }; answer: null };
}

/** Opens a file, a folder or a web address with the system. */
export const openPath = (path: string) => invoke('plugin:opener|open_path', { path });

/** Shows the item selected in the file manager. */
export const revealItemInDir = (path: string) => invoke('plugin:opener|reveal_item_in_dir', { path });
