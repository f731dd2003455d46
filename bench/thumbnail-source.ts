// The clip the thumbnail benchmarks copy under new names: 720p, 10 s, a
// keyframe every second, about 4 MB. By default an MP4 with its index at the
// end, as ffmpeg writes it; the phases benchmark can take other layouts
// (VM_BENCH_CLIP), which the media server and the demuxers read differently,
// and a longer clip ("long": a minute at 8 Mbit/s, about 60 MB, its index at
// the end as most cameras write it).
import { ffmpeg } from '../web/e2e/clips';

export const thumbnailLayouts = ['mp4', 'faststart', 'mkv', 'webm', 'long'] as const;
export type ThumbnailLayout = (typeof thumbnailLayouts)[number];

/** The file name extension of a layout's clips. */
export function layoutExtension(layout: ThumbnailLayout): string {
  return layout === 'faststart' || layout === 'long' ? 'mp4' : layout;
}

export function makeThumbnailSource(file: string, layout: ThumbnailLayout = 'mp4'): void {
  const codec =
    layout === 'webm'
      ? ['-c:v', 'libvpx', '-b:v', '3M', '-deadline', 'realtime', '-cpu-used', '8']
      : ['-c:v', 'libx264', '-pix_fmt', 'yuv420p'];
  ffmpeg(
    '-f',
    'lavfi',
    '-i',
    `testsrc2=size=1280x720:rate=30:duration=${layout === 'long' ? 60 : 10}`,
    ...(layout === 'long' ? ['-preset', 'veryfast', '-b:v', '8M'] : []),
    ...codec,
    '-g',
    '30',
    ...(layout === 'faststart' ? ['-movflags', '+faststart'] : []),
    file,
  );
}
