import { invokePlugin } from './bridge';

export const writeText = (text: string) => invokePlugin<null>('clipboard-manager', 'write_text', { text });
