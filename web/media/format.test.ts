import { describe, expect, it } from 'vitest';
import { createVideoEntry } from '../workspace/video-entry';
import { formatBitrate, formatDuration, formatSize, mediaLabels, resolutionLabel } from './format';

describe('formatters', () => {
  it.each([
    [0, '0:00'],
    [59.49, '0:59'],
    [59.5, '1:00'],
    [3599.4, '59:59'],
    [3599.5, '1:00:00'],
    [3661, '1:01:01'],
    [86400, '24:00:00'],
    [360000, '100:00:00'],
  ])('formatDuration(%s) is %s', (seconds, text) => expect(formatDuration(seconds)).toBe(text));

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [1073741824, '1.0 GB'],
    [1024 ** 5, '1024.0 TB'],
    [1024 ** 6, '1048576.0 TB'],
  ])('formatSize(%s) is %s', (bytes, text) => expect(formatSize(bytes)).toBe(text));

  it.each([
    [4320, '4K'],
    [2160, '4K'],
    [2159, '1440p'],
    [1440, '1440p'],
    [1439, '1080p'],
    [1079, '720p'],
    [719, '480p'],
    [479, '479p'],
    [360, '360p'],
  ])('resolutionLabel(%s) is %s', (height, label) => expect(resolutionLabel(height)).toBe(label));

  it.each([
    [0, '0 kbps'],
    [999_499, '999 kbps'],
    [999_500, '1000 kbps'],
    [999_999, '1000 kbps'],
    [1_000_000, '1.0 Mbps'],
    [12_345_678, '12.3 Mbps'],
  ])('formatBitrate(%s) is %s', (bps, text) => expect(formatBitrate(bps)).toBe(text));
});

describe('mediaLabels', () => {
  const entry = (name: string, fields: Partial<ReturnType<typeof createVideoEntry>> = {}) => ({
    ...createVideoEntry(name, `/clips/${name}`),
    ...fields,
  });

  it('is null without a selected clip', () => {
    expect(mediaLabels(null)).toBeNull();
    expect(mediaLabels(undefined)).toBeNull();
  });

  it.each([
    [1920, 1080, '16:9'],
    [720, 480, '3:2'],
    [1440, 1080, '4:3'],
    [3840, 1600, '12:5'],
    [1920, 1088, '30:17'],
  ])('reduces %s × %s to the exact ratio %s', (width, height, aspect) => {
    expect(mediaLabels(entry('a.mp4', { width, height }))).toMatchObject({
      resolution: `${width} × ${height}`,
      resolutionLabel: resolutionLabel(height),
      aspect,
    });
  });

  it.each([
    [{ width: 1920, height: null }, 'a width without a height'],
    [{ width: 0, height: 1080 }, 'a zero width'],
    [{ width: null, height: null }, 'no frame'],
  ])('shows no frame details for %j (%s)', (fields, _case) => {
    expect(mediaLabels(entry('a.mp4', fields))).toMatchObject({
      resolution: null,
      resolutionLabel: null,
      aspect: null,
    });
  });

  it.each([
    ['clip.mp4', 'MP4'],
    ['a.b.mkv', 'MKV'],
    ['.hidden', null],
    ['noext', null],
  ])('takes the extension of %s as %s', (name, ext) => expect(mediaLabels(entry(name))?.ext).toBe(ext));

  it.each([
    [{ size: 0, duration: 10 }, '0 kbps'],
    [{ size: 12_500_000, duration: 10 }, '10.0 Mbps'],
    [{ size: 1000, duration: 0 }, null],
    [{ size: 1000, duration: null }, null],
    [{ size: null, duration: 10 }, null],
  ])('averages the bitrate over the whole file: %j gives %s', (fields, bitrate) => {
    expect(mediaLabels(entry('a.mp4', fields))?.bitrate).toBe(bitrate);
  });
});
