// Native resources the page holds by number (open files, watches, HTTP bodies).
import { invoke } from './bridge';

export interface ResourceCommands {
  'plugin:resources|close': { args: { rid: number }; answer: null };
}

/** Releases a resource; the page's resources are also released when the page goes away. */
export const closeResource = (rid: number) => invoke('plugin:resources|close', { rid });
