import { invoke } from './bridge';

export interface AppCommands {
  'plugin:app|version': { args: Record<string, never>; answer: string };
  'plugin:app|name': { args: Record<string, never>; answer: string };
}

/** The program's own version (from its compiled configuration). */
export const getVersion = () => invoke('plugin:app|version');
export const getName = () => invoke('plugin:app|name');
