// Where the video box lies in the window, as the fractions the player
// plug-in places the video with.
import type { VideoMarginRatio } from '../platform/player';

export interface BoxRect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

const MAX_MARGIN = 0.49;

const clamp = (ratio: number) => Math.min(MAX_MARGIN, Math.max(0, ratio));

/** The four margins of `box` inside a window of `width` × `height`; null while either is 0. */
export function marginRatios(box: BoxRect, width: number, height: number): VideoMarginRatio | null {
  if (width === 0 || height === 0) return null;
  return {
    left: clamp(box.left / width),
    right: clamp((width - box.right) / width),
    top: clamp(box.top / height),
    bottom: clamp((height - box.bottom) / height),
  };
}
