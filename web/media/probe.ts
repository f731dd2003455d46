// A clip's duration and frame size from the native probes: the container
// reader first, ffprobe when that fails.
import { probeMedia as probeContainer, probeMediaFfprobe, type ProbeResult } from '../platform/commands';

export interface MediaInfo {
  duration: number | null;
  /** 0 when unknown. */
  width: number;
  height: number;
}

function toMediaInfo(answer: ProbeResult | null | undefined): MediaInfo {
  if (typeof answer !== 'object' || answer === null) throw new Error('unreadable probe answer');
  const side = (value: unknown) => (typeof value === 'number' ? value : 0);
  return {
    duration: typeof answer.duration === 'number' ? answer.duration : null,
    width: side(answer.width),
    height: side(answer.height),
  };
}

/**
 * The container probe's answer (final even without a duration), else
 * ffprobe's, else null. Never fails.
 */
export async function probeMedia(path: string): Promise<MediaInfo | null> {
  try {
    return toMediaInfo(await probeContainer(path));
  } catch {
    try {
      return toMediaInfo(await probeMediaFfprobe(path));
    } catch {
      return null;
    }
  }
}
