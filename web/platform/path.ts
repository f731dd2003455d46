import { invokePlugin } from './bridge';

/** The application's cache folder (XDG cache folder + the identifier). */
export const appCacheDir = () => invokePlugin<string>('path', 'resolve_directory', { directory: 'appCache' });

/** The application's data folder (XDG data folder + the identifier). */
export const appDataDir = () => invokePlugin<string>('path', 'resolve_directory', { directory: 'appData' });

export const join = (...paths: string[]) => invokePlugin<string>('path', 'join', { paths });

/** The user's home folder. */
export const homeDir = () => invokePlugin<string>('path', 'resolve_directory', { directory: 'home' });
