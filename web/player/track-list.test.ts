import { describe, expect, it } from 'vitest';
import type { MpvFormat } from '../platform/player';
import { applyStreamNames, mixingGraph, readTrackList, trackTitle } from './track-list';

describe('trackTitle', () => {
  it.each([
    [{ id: 1, title: null, lang: 'eng', codec: 'aac', channels: 2 }, 'Track 1 (ENG, aac, 2ch)'],
    [{ id: 2, title: 'Commentary', lang: 'und', codec: 'opus', channels: 0 }, 'Commentary (opus)'],
    [{ id: 3, title: '', lang: null, codec: null, channels: null }, 'Track 3'],
    [{ id: 4, title: '<b>x</b>', lang: 'de', codec: '', channels: 6 }, '<b>x</b> (DE, 6ch)'],
  ])('%o reads %s', (facts, title) => {
    expect(trackTitle(facts)).toBe(title);
  });
});

describe('mixingGraph', () => {
  it.each([
    [[1], '[aid1]anull[ao]'],
    [[1, 2], '[aid1][aid2]amix=inputs=2:normalize=0[ao]'],
    [[3, 1, 2], '[aid3][aid1][aid2]amix=inputs=3:normalize=0[ao]'],
  ])('%o gives %s', (ids, graph) => {
    expect(mixingGraph(ids)).toBe(graph);
  });
});

describe('applyStreamNames', () => {
  it('replaces the whole title by a non-empty stream name of the same index', () => {
    const tracks = [
      { id: 1, title: 'Track 1 (ENG, aac, 2ch)', ffIndex: 1 },
      { id: 2, title: 'Track 2 (aac)', ffIndex: 2 },
      { id: 3, title: 'Track 3' },
    ];
    const names = [
      { index: 1, name: 'Main mix' },
      { index: 2, name: '' },
      { index: 3, name: 'nobody' },
    ];
    expect(applyStreamNames(tracks, names).map((t) => t.title)).toEqual([
      'Main mix',
      'Track 2 (aac)',
      'Track 3',
    ]);
  });
});

describe('readTrackList', () => {
  const list = (props: Record<string, unknown>, failing: string[] = []) => {
    const reads: string[] = [];
    const read = <F extends MpvFormat>(name: string, _format: F) => {
      reads.push(name);
      if (failing.includes(name)) return Promise.reject(new Error('no such property'));
      return Promise.resolve((props[name] ?? null) as never);
    };
    return { read, reads };
  };

  it('keeps the audio tracks with their ids, titles and stream indexes', async () => {
    const { read } = list({
      'track-list/count': 3,
      'track-list/0/type': 'video',
      'track-list/1/type': 'audio',
      'track-list/1/id': 1,
      'track-list/1/lang': 'eng',
      'track-list/1/codec': 'aac',
      'track-list/1/demux-channel-count': 2,
      'track-list/1/ff-index': 1,
      'track-list/2/type': 'audio',
      'track-list/2/id': 2,
      'track-list/2/title': 'Director',
    });
    expect(await readTrackList(read, () => false)).toEqual([
      { id: 1, title: 'Track 1 (ENG, aac, 2ch)', ffIndex: 1 },
      { id: 2, title: 'Director' },
    ]);
  });

  it('skips a track whose type cannot be read and takes id 0 when the id cannot', async () => {
    const { read } = list(
      { 'track-list/count': 2, 'track-list/0/type': 'audio', 'track-list/1/type': 'audio' },
      ['track-list/0/type', 'track-list/1/id'],
    );
    expect(await readTrackList(read, () => false)).toEqual([{ id: 0, title: 'Track 0' }]);
  });

  it('rejects when the count cannot be read', async () => {
    const { read } = list({}, ['track-list/count']);
    await expect(readTrackList(read, () => false)).rejects.toThrow('no such property');
  });

  it('stops reading and answers null once the clip has changed', async () => {
    let stale = false;
    const { read, reads } = list({ 'track-list/count': 5, 'track-list/0/type': 'audio' });
    const reading = readTrackList(
      (name, format) => {
        if (name === 'track-list/0/title') stale = true;
        return read(name, format);
      },
      () => stale,
    );
    expect(await reading).toBeNull();
    expect(reads).not.toContain('track-list/1/type');
  });
});
