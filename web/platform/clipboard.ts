import { invoke } from './bridge';

export interface ClipboardCommands {
  'plugin:clipboard-manager|write_text': { args: { text: string }; answer: null };
}

export const writeText = (text: string) => invoke('plugin:clipboard-manager|write_text', { text });
