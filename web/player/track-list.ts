// The clip's audio tracks: reading them from libmpv's track list, naming them
// (ffprobe's stream names win), and the filter graphs that mix a selection.
import type { AudioTrack } from '../platform/commands';
import type { MpvFormat, MpvValue } from '../platform/player';
import type { PlayerAudioTrack } from './player-state';

export interface TrackFacts {
  id: number;
  title: string | null;
  lang: string | null;
  codec: string | null;
  channels: number | null;
}

/** The shown name: the title, or "Track <id>", with language, codec and channels in brackets. */
export function trackTitle({ id, title, lang, codec, channels }: TrackFacts): string {
  const details: string[] = [];
  if (lang && lang !== 'und') details.push(lang.toUpperCase());
  if (codec) details.push(codec);
  if (channels) details.push(`${channels}ch`);
  const name = title ? title : `Track ${id}`;
  return details.length === 0 ? name : `${name} (${details.join(', ')})`;
}

/** The mixing graph for the selected track ids, in selection order. */
export function mixingGraph(ids: readonly number[]): string {
  const inputs = ids.map((id) => `[aid${id}]`).join('');
  return ids.length === 1 ? `${inputs}anull[ao]` : `${inputs}amix=inputs=${ids.length}:normalize=0[ao]`;
}

/** ffprobe's non-empty stream names replace the whole title of the track with that stream index. */
export function applyStreamNames(
  tracks: PlayerAudioTrack[],
  names: readonly AudioTrack[],
): PlayerAudioTrack[] {
  return tracks.map((track) => {
    if (track.ffIndex === undefined) return track;
    const named = names.find((entry) => entry.index === track.ffIndex && entry.name);
    return named?.name ? { ...track, title: named.name } : track;
  });
}

export type ReadProperty = <F extends MpvFormat>(name: string, format: F) => Promise<MpvValue<F> | null>;

/** A read that fails gives null. */
const orNull = <T>(read: Promise<T>) => read.catch(() => null);

/**
 * The audio tracks in libmpv's track list, one read at a time. A failed read
 * of a track's type skips the track; a failed read of the count rejects.
 * `stale` is asked after every read: once it answers true, reading stops and
 * null is answered.
 */
export async function readTrackList(
  read: ReadProperty,
  stale: () => boolean,
): Promise<PlayerAudioTrack[] | null> {
  const count = (await read('track-list/count', 'int64')) ?? 0;
  const tracks: PlayerAudioTrack[] = [];
  for (let i = 0; i < count; i++) {
    if (stale()) return null;
    const p = `track-list/${i}`;
    const type = await orNull(read(`${p}/type`, 'string'));
    if (type !== 'audio') continue;
    const id = (await orNull(read(`${p}/id`, 'int64'))) ?? 0;
    const title = await orNull(read(`${p}/title`, 'string'));
    const lang = await orNull(read(`${p}/lang`, 'string'));
    const codec = await orNull(read(`${p}/codec`, 'string'));
    const channels = await orNull(read(`${p}/demux-channel-count`, 'int64'));
    const ffIndex = await orNull(read(`${p}/ff-index`, 'int64'));
    const track: PlayerAudioTrack = { id, title: trackTitle({ id, title, lang, codec, channels }) };
    if (ffIndex !== null) track.ffIndex = ffIndex;
    tracks.push(track);
  }
  return stale() ? null : tracks;
}
