// The clip the thumbnail benchmarks copy under new names: 720p, 10 s, a
// keyframe every second, its index at the end as ffmpeg writes it.
import { ffmpeg } from '../web/e2e/clips';

export function makeThumbnailSource(file: string): void {
  ffmpeg(
    '-f',
    'lavfi',
    '-i',
    'testsrc2=size=1280x720:rate=30:duration=10',
    '-c:v',
    'libx264',
    '-pix_fmt',
    'yuv420p',
    '-g',
    '30',
    file,
  );
}
