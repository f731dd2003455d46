// The page-wide list of the newest activity entries, newest first, that the
// sidebar shows.
import type { ActivityEntry } from './activity-entry';

export const activityStore = $state<{ recent: ActivityEntry[]; folder: string | null }>({
  recent: [],
  /** The folder whose log the list was last loaded from; null before the first load. */
  folder: null,
});
