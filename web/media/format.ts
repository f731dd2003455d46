// Shown forms of durations, sizes, frame heights, bitrates and a clip's media details.
import { extensionOf, type VideoEntry } from '../workspace/video-entry';

/** Rounds to the nearest whole number, halves upwards. */
const roundHalfUp = (value: number) => Math.floor(value + 0.5);

const pad2 = (value: number) => String(value).padStart(2, '0');

/** "m:ss", or "h:mm:ss" from one hour on (hours are not folded into days). */
export function formatDuration(seconds: number): string {
  const total = roundHalfUp(seconds);
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const rest = total % 60;
  return hours > 0 ? `${hours}:${pad2(minutes)}:${pad2(rest)}` : `${minutes}:${pad2(rest)}`;
}

const sizeUnits = ['B', 'KB', 'MB', 'GB', 'TB'] as const;

/** Bytes in steps of 1024: "0 B", "1.5 KB", "1024.0 KB" just under a megabyte. */
export function formatSize(bytes: number): string {
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < sizeUnits.length - 1) {
    value /= 1024;
    unit++;
  }
  return unit === 0 ? `${roundHalfUp(value)} B` : `${value.toFixed(1)} ${sizeUnits[unit]}`;
}

/** "4K", "1440p", "1080p", "720p", "480p", or the height and "p" below 480. */
export function resolutionLabel(height: number): string {
  if (height >= 2160) return '4K';
  if (height >= 1440) return '1440p';
  if (height >= 1080) return '1080p';
  if (height >= 720) return '720p';
  if (height >= 480) return '480p';
  return `${height}p`;
}

/** Decimal steps: "12.3 Mbps" from a million on, else whole "kbps". */
export function formatBitrate(bitsPerSecond: number): string {
  if (bitsPerSecond >= 1_000_000) return `${(bitsPerSecond / 1_000_000).toFixed(1)} Mbps`;
  return `${roundHalfUp(bitsPerSecond / 1000)} kbps`;
}

function gcd(a: number, b: number): number {
  while (b !== 0) [a, b] = [b, a % b];
  return a;
}

export interface MediaLabels {
  /** The extension in upper case. */
  ext: string | null;
  /** "1920 × 1080". */
  resolution: string | null;
  resolutionLabel: string | null;
  /** The exact reduced ratio, "16:9", "30:17". */
  aspect: string | null;
  /** The average over the whole file. */
  bitrate: string | null;
}

const isFrameSide = (value: number | null): value is number => typeof value === 'number' && value !== 0;

/** The details the sidebar shows for the selected clip; null without one. */
export function mediaLabels(entry: VideoEntry | null | undefined): MediaLabels | null {
  if (!entry) return null;
  const ext = extensionOf(entry.name)?.toUpperCase() ?? null;
  const { width, height, size, duration } = entry;
  const frame = isFrameSide(width) && isFrameSide(height);
  const g = frame ? gcd(width, height) : 1;
  return {
    ext,
    resolution: frame ? `${width} × ${height}` : null,
    resolutionLabel: frame ? resolutionLabel(height) : null,
    aspect: frame ? `${width / g}:${height / g}` : null,
    bitrate:
      size !== null && typeof duration === 'number' && duration !== 0
        ? formatBitrate((size * 8) / duration)
        : null,
  };
}
