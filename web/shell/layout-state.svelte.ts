// Which dialog of the root layout is open, and the settings dialog's page.
export type SettingsPageKey = 'settings' | 'shortcuts' | 'about' | 'tips' | 'guide';

export const settingsPageTitles: Record<SettingsPageKey, string> = {
  settings: 'Settings',
  shortcuts: 'Shortcuts',
  about: 'About',
  tips: 'Tips',
  guide: 'Quick Guide',
};

export const layout = $state({
  settingsOpen: false,
  settingsPage: 'settings' as SettingsPageKey,
  helpOpen: false,
  // Bumped on every openSettingsPage, so the shown page body is created anew.
  settingsOpenCount: 0,
});

/** Shows `SettingsDialog` on the given page. */
export function openSettingsPage(page: SettingsPageKey): void {
  layout.settingsPage = page;
  layout.settingsOpenCount++;
  layout.settingsOpen = true;
}
