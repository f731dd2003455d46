import { invokePlugin } from './bridge';

/** Opens a file, a folder or a web address with the system. */
export const openPath = (path: string) => invokePlugin<null>('opener', 'open_path', { path });

/** Shows the item selected in the file manager. */
export const revealItemInDir = (path: string) => invokePlugin<null>('opener', 'reveal_item_in_dir', { path });
