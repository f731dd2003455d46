import { invoke } from './bridge';

export type BaseDirectory = 'appCache' | 'appData' | 'home';

export interface PathCommands {
  'plugin:path|resolve_directory': { args: { directory: BaseDirectory }; answer: string };
  'plugin:path|join': { args: { paths: string[] }; answer: string };
}

/** The application's cache folder (XDG cache folder + the identifier). */
export const appCacheDir = () => invoke('plugin:path|resolve_directory', { directory: 'appCache' });

/** The application's data folder (XDG data folder + the identifier). */
export const appDataDir = () => invoke('plugin:path|resolve_directory', { directory: 'appData' });

export const join = (...paths: string[]) => invoke('plugin:path|join', { paths });

/** The user's home folder. */
export const homeDir = () => invoke('plugin:path|resolve_directory', { directory: 'home' });
