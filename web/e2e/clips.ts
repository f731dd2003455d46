// Media made at test time with ffmpeg, for the end-to-end tests and the
// benchmarks that drive the real program.
import { execFileSync } from 'node:child_process';

/** Runs ffmpeg quietly, replacing its output file; a failure throws with ffmpeg's own error. */
export function ffmpeg(...args: string[]): void {
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', ...args], { stdio: ['ignore', 'inherit', 'pipe'] });
}

/** An H.264 clip of ffmpeg's moving test pattern, turned to its own colour by `hue` (degrees). */
export function makeTestClip(file: string, seconds: number, hue = 0, size = '640x360'): void {
  ffmpeg(
    ...['-f', 'lavfi', '-i', `testsrc2=size=${size}:rate=25:duration=${seconds},hue=h=${hue}`],
    ...['-pix_fmt', 'yuv420p', '-c:v', 'libx264', '-preset', 'ultrafast', file],
  );
}
