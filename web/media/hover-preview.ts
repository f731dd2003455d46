// What a hover preview does with its video element: play the clip once, or
// step through frames across it.

/** Where "frame skip" seeks, as shares of the duration, in turn. */
export const FRAME_SKIP_POSITIONS = [0.5, 0.15, 0.35, 0.65, 0.85] as const;
/** How long each "frame skip" frame is held after its seek completes. */
export const FRAME_SKIP_HOLD_MS = 900;

/** The part of a video element the preview uses. */
export interface PreviewMedia {
  duration: number;
  currentTime: number;
  play(): Promise<void>;
  pause(): void;
  load(): void;
  removeAttribute(name: string): void;
  addEventListener(type: string, listener: () => void): void;
  removeEventListener(type: string, listener: () => void): void;
}

/**
 * Starts the preview on an element whose source is set; answers the stop that
 * releases the file (pending step cancelled, source removed and reloaded empty).
 */
export function runHoverPreview(media: PreviewMedia, mode: string): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let position = 0;
  const seekTo = (share: number) => {
    if (Number.isFinite(media.duration)) media.currentTime = media.duration * share;
  };
  const onMetadata = () => {
    if (mode === 'play') {
      media.currentTime = 0;
      media.play().catch(() => undefined);
    } else {
      seekTo(FRAME_SKIP_POSITIONS[0]);
    }
  };
  const onSeeked = () => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      position = (position + 1) % FRAME_SKIP_POSITIONS.length;
      seekTo(FRAME_SKIP_POSITIONS[position] ?? 0.5);
    }, FRAME_SKIP_HOLD_MS);
  };
  media.addEventListener('loadedmetadata', onMetadata);
  if (mode !== 'play') media.addEventListener('seeked', onSeeked);

  return () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    media.removeEventListener('loadedmetadata', onMetadata);
    media.removeEventListener('seeked', onSeeked);
    media.pause();
    media.removeAttribute('src');
    media.load();
  };
}
