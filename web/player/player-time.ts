// The time the player shows: its text form and the estimate that moves it
// between libmpv's position reports.
import type { TimeAnchor } from './player-state';

/** "m:ss", or "h:mm:ss" from one hour on; "0:00" for a value that is not finite. */
export function formatPlayerTime(t: number): string {
  if (!Number.isFinite(t)) return '0:00';
  const hours = Math.floor(t / 3600);
  const minutes = Math.floor((t % 3600) / 60);
  const seconds = Math.floor(t % 60);
  const ss = String(seconds).padStart(2, '0');
  if (hours > 0) return `${hours}:${String(minutes).padStart(2, '0')}:${ss}`;
  return `${minutes}:${ss}`;
}

/** The position now, from the last report and the speed; capped at the duration once one is known. */
export function estimateTime(anchor: TimeAnchor, now: number, rate: number, duration: number): number {
  const estimate = anchor.value + ((now - anchor.at) / 1000) * rate;
  return duration > 0 ? Math.min(estimate, duration) : estimate;
}

/** A small step back (0.25 s or less) is ignored, so the shown time never jitters backwards. */
export const BACKWARD_TOLERANCE = 0.25;

/** The time to show for an estimate, or null to leave the shown time as it is. */
export function shownTimeFor(current: number, estimate: number): number | null {
  return estimate > current || estimate < current - BACKWARD_TOLERANCE ? estimate : null;
}
