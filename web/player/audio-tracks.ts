// The clip's audio tracks in the player: read once its duration is known,
// chosen by hand from the context menu, and mixed when more than one is on.
import { createKeyedChain } from '../lib/write-chain';
import { audioTrackNames } from '../platform/commands';
import * as mpv from '../platform/player';
import type { PlayerController } from './player-controller.svelte';
import { applyStreamNames, mixingGraph, readTrackList } from './track-list';

const CHAIN = 'audio';

export class AudioTracks {
  readonly #player: PlayerController;
  readonly #chain = createKeyedChain();

  constructor(player: PlayerController) {
    this.#player = player;
  }

  /**
   * Reads the loaded clip's audio tracks and their ffprobe names. Answers that
   * arrive after the clip has changed are dropped, so the list (and any
   * choice made from it) always belongs to the clip on screen.
   */
  async read(): Promise<void> {
    const player = this.#player;
    const generation = player.generation;
    const path = player.clipPath;
    const stale = () => generation !== player.generation || !player.s.sessionReady;
    let tracks;
    try {
      tracks = await readTrackList(mpv.getProperty, stale);
    } catch (error) {
      if (!stale()) console.error('mpv track-list read failed', error);
      return;
    }
    if (tracks === null) return;
    if (tracks.length > 0 && path !== null) {
      try {
        const names = await audioTrackNames(path);
        if (stale()) return;
        tracks = applyStreamNames(tracks, names);
      } catch (error) {
        if (stale()) return;
        console.error('audio_track_names failed', error);
      }
    }
    player.s.audioTracks = tracks;
  }

  /** Plays the tracks with these ids: none, one, or a mix of them in this order. */
  select(ids: number[]): void {
    const player = this.#player;
    const s = player.s;
    s.selectedAudioTracks = [...ids];
    s.manualAudioSelection = true;
    const generation = player.generation;
    void this.#chain.run(CHAIN, async () => {
      // A choice still queued when the next clip loaded belonged to the previous clip.
      if (generation !== player.generation) return;
      const position = await mpv.getProperty('time-pos', 'double').catch(() => null);
      // The next clip may have come while the position was read.
      if (generation !== player.generation) return;
      const first = ids[0];
      if (first === undefined) {
        await player.setMpvOption('lavfi-complex', '');
        s.audioMixing = false;
        await player.setMpvOption('aid', 'no');
      } else if (ids.length === 1 && !s.audioMixing) {
        await player.setMpvOption('aid', first);
      } else {
        s.audioMixing = true;
        await player.setMpvOption('lavfi-complex', mixingGraph(ids));
      }
      if (typeof position === 'number' && generation === player.generation) {
        await mpv
          .command('seek', [String(position), 'absolute+exact'])
          .catch((error: unknown) => console.error('mpv seek failed', error));
      }
    });
  }

  /** Adds a track to the selection (at the end) or takes it out. */
  toggle(id: number, on: boolean): void {
    const selected = this.#player.s.selectedAudioTracks;
    this.select(on ? [...selected.filter((x) => x !== id), id] : selected.filter((x) => x !== id));
  }

  /**
   * After a choice by hand: back to libmpv's own track, without a mixing
   * graph. Answers when libmpv has both (null when there was no choice to
   * undo): the next clip loads only then, as a graph left in place names
   * tracks that clip may not have, and libmpv would refuse to load it.
   */
  resetSelection(): Promise<void> | null {
    const player = this.#player;
    const s = player.s;
    if (!s.manualAudioSelection) return null;
    const wasMixing = s.audioMixing;
    s.manualAudioSelection = false;
    s.audioMixing = false;
    return this.#chain.run(CHAIN, async () => {
      if (wasMixing) await player.setMpvOption('lavfi-complex', '');
      await player.setMpvOption('aid', 'auto');
    });
  }

  /** Settles once every queued choice has run (for tests and the next clip). */
  settled(): Promise<void> {
    return this.#chain.run(CHAIN, () => Promise.resolve());
  }
}
