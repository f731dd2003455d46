// Brightness and colour theme: kept by mode-watcher in local storage and
// applied to the root element (class "dark", color-scheme, data-theme).
export const MODE_STORAGE_KEY = 'velmarinth-brightness';
export const THEME_STORAGE_KEY = 'velmarinth-colour-theme';

export const colourThemes = [
  { value: 'default', label: 'Default' },
  { value: 'monkey', label: 'Monkey business' },
  { value: 'bubbly', label: 'Bubbly experiements' },
] as const;

export const brightnessModes = ['light', 'dark', 'system'] as const;

/** "light" → "Light": a value shown with its first letter in upper case. */
export function capitalised(value: string): string {
  return value.charAt(0).toUpperCase() + value.slice(1);
}
