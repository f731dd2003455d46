import { invokePlugin } from './bridge';

/** The program's own version (from its compiled configuration). */
export const getVersion = () => invokePlugin<string>('app', 'version', {});
export const getName = () => invokePlugin<string>('app', 'name', {});
