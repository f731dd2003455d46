// The page's background around the video box while the player is open: four
// rectangles (above, below, left of and right of the box) that leave only the
// box open, as the sizes and positions of the root's four background layers.
import type { BoxRect } from './video-margins';

export interface SeeThroughBackground {
  size: string;
  position: string;
}

export function seeThroughBackground(box: BoxRect): SeeThroughBackground {
  const height = box.bottom - box.top;
  return {
    size: [
      `100% ${box.top}px`,
      `100% calc(100% - ${box.bottom}px)`,
      `${box.left}px ${height}px`,
      `calc(100% - ${box.right}px) ${height}px`,
    ].join(', '),
    position: [`0 0`, `0 ${box.bottom}px`, `0 ${box.top}px`, `${box.right}px ${box.top}px`].join(', '),
  };
}
