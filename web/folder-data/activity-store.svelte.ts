// The page-wide list of the newest activity entries, newest first, that the
// sidebar shows.
import type { ActivityEntry } from './activity-entry';

export const activityStore = $state<{ recent: ActivityEntry[] }>({ recent: [] });
