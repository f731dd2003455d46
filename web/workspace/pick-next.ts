// The next clip for the player: one of the shown clips, at random.

export interface PickedVideo<T> {
  /** Index of the clip in the folder's unfiltered list. */
  index: number;
  video: T;
}

/**
 * Picks one of `shown` uniformly at random, leaving out the clip whose path is
 * `exclude` unless it is the only one shown. Null when nothing is shown or the
 * pick is not in the unfiltered list.
 */
export function pickNextVideo<T extends { path: string }>(
  shown: readonly T[],
  indexByPath: ReadonlyMap<string, number>,
  exclude?: string | null,
  random: () => number = Math.random,
): PickedVideo<T> | null {
  const candidates =
    exclude != null && shown.length > 1 ? shown.filter((video) => video.path !== exclude) : shown;
  if (candidates.length === 0) return null;
  const video = candidates[Math.floor(random() * candidates.length)];
  if (!video) return null;
  const index = indexByPath.get(video.path);
  return index === undefined ? null : { index, video };
}
