// The thumbnail cache: 320-pixel-wide JPEG stills grabbed by the web view's
// own media engine, kept in "video-thumbs" in the application cache folder
// under a name made from the clip's path.
import { exists, mkdir, writeFile } from '../platform/fs';
import { stillGrabUrl } from '../platform/media-url';
import { appCacheDir, join } from '../platform/path';
import { readableContext } from './readable-canvas';

export interface ThumbnailCacheDir {
  folder: string;
  /** "\" when the folder's path holds one, otherwise "/". */
  separator: string;
}

/** Thumbnail paths written since the page loaded; trusted without asking the disk. */
export const writtenThumbnails = new Set<string>();

let cacheDir: Promise<ThumbnailCacheDir> | null = null;

/** The cache folder, created with its parents on first use. A failure is remembered for the page's life. */
export function thumbnailCacheDir(): Promise<ThumbnailCacheDir> {
  cacheDir ??= (async () => {
    const folder = await join(await appCacheDir(), 'video-thumbs');
    if (!(await exists(folder))) await mkdir(folder, { recursive: true });
    return { folder, separator: folder.includes('\\') ? '\\' : '/' };
  })();
  return cacheDir;
}

/**
 * Runs a write into the cache folder. The folder is made once per page, but
 * something outside the program (a cache cleaner) may remove it later: a
 * write that fails while the folder is gone makes it again and writes once more.
 */
export async function writeIntoCacheDir<T>(write: () => Promise<T>): Promise<T> {
  try {
    return await write();
  } catch (error) {
    const { folder } = await thumbnailCacheDir();
    if (await exists(folder).catch(() => true)) throw error;
    await mkdir(folder, { recursive: true });
    return write();
  }
}

/** 32-bit string hash (h × 31 + code unit) as unsigned lower-case hexadecimal. */
export function hashString(text: string): string {
  let hash = 0;
  for (let i = 0; i < text.length; i++) hash = (Math.imul(hash, 31) + text.charCodeAt(i)) >>> 0;
  return hash.toString(16);
}

/** Where the thumbnail of a clip path is kept. */
export async function thumbnailPath(clipPath: string): Promise<string> {
  const { folder, separator } = await thumbnailCacheDir();
  return `${folder}${separator}${hashString(clipPath)}.jpg`;
}

/** The cached thumbnail's path, or null when there is none. */
export async function findThumbnail(clipPath: string): Promise<string | null> {
  const path = await thumbnailPath(clipPath);
  if (writtenThumbnails.has(path)) return path;
  return (await exists(path)) ? path : null;
}

/** Writes the JPEG (atomically, replacing an earlier one) and answers its path. */
export async function saveThumbnail(clipPath: string, image: Blob): Promise<string> {
  const path = await thumbnailPath(clipPath);
  const bytes = new Uint8Array(await image.arrayBuffer());
  await writeIntoCacheDir(() => writeFile(path, bytes));
  writtenThumbnails.add(path);
  return path;
}

export interface GrabResult {
  blob: Blob;
  /** Present only when an encoder was given. */
  blurhash?: string;
}

/** How long a grab may wait for the media engine before it gives up. */
export const grabTimeoutMs = 15_000;

/** Where a grab asks the engine to start: the still's time unless the clip is shorter than two seconds. */
const fragmentStart = 1;

/** How often a grab looks again for a frame that the engine has not drawn yet. */
const frameRetryMs = 100;
/** Looks for a frame size this many times while the clip's tracks are unknown. */
const maxUnknownTrackAttempts = 20;

/** The clip's video and audio tracks as the engine knows them so far (0 where it has no track lists). */
function trackCounts(video: HTMLVideoElement): { video: number; audio: number } {
  const lists = video as unknown as { videoTracks?: { length: number }; audioTracks?: { length: number } };
  return { video: lists.videoTracks?.length ?? 0, audio: lists.audioTracks?.length ?? 0 };
}

/** False while nothing was drawn: every pixel still fully transparent. */
function hasPixels(context: CanvasRenderingContext2D, canvas: HTMLCanvasElement): boolean {
  const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
  for (let i = 3; i < data.length; i += 4) if (data[i] !== 0) return true;
  return false;
}

const asError = (value: unknown) => (value instanceof Error ? value : new Error(String(value)));

/**
 * Grabs one still from the clip on a detached video element: one second in,
 * or the middle of a shorter clip, scaled to `width` and encoded as JPEG at
 * quality 0.6. The element is released on every way out, a timeout and the
 * signal's abort included.
 */
export function grabThumbnail(
  clipPath: string,
  toUrl: (path: string) => string,
  encoder?: (image: HTMLCanvasElement) => string,
  width = 320,
  timeoutMs = grabTimeoutMs,
  signal?: AbortSignal,
): Promise<GrabResult> {
  return grabStill(stillGrabUrl(toUrl(clipPath)), clipPath, encoder, width, timeoutMs, signal);
}

/** `grabThumbnail` from the clip's address as it stands; `name` is what its errors call the clip. */
export function grabStill(
  source: string,
  name: string,
  encoder?: (image: HTMLCanvasElement) => string,
  width = 320,
  timeoutMs = grabTimeoutMs,
  signal?: AbortSignal,
): Promise<GrabResult> {
  return new Promise<GrabResult>((resolve, reject) => {
    const video = document.createElement('video');
    let settled = false;
    let released = false;
    let retry: ReturnType<typeof setTimeout> | undefined;
    let target = 0;
    let attempts = 0;
    const release = () => {
      if (released) return;
      released = true;
      video.onloadedmetadata = video.onseeked = video.onerror = null;
      // Dropping the source and reloading lets the engine close the file and
      // stop reading it now.
      video.removeAttribute('src');
      video.load();
    };
    const finish = (outcome: { error: Error } | { result: GrabResult }) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      clearTimeout(retry);
      signal?.removeEventListener('abort', stop);
      release();
      if ('error' in outcome) reject(outcome.error);
      else resolve(outcome.result);
    };
    const fail = (error: unknown) => finish({ error: asError(error) });
    const stop = () => fail(signal?.reason ?? new Error(`Grab stopped: ${name}`));
    const timer = setTimeout(() => {
      const waitingFor = video.readyState === 0 ? 'loading video' : 'a frame of video';
      fail(new Error(`Timed out after ${timeoutMs / 1000} s ${waitingFor}: ${name}`));
    }, timeoutMs);

    const lookAgain = () => {
      attempts++;
      retry = setTimeout(() => {
        if (attempts % 3 === 0) video.currentTime = target;
        else attempt();
      }, frameRetryMs);
    };
    const draw = () => {
      const { videoWidth, videoHeight } = video;
      if (videoWidth === 0 || videoHeight === 0) {
        // WebKitGTK may learn the frame size after the metadata, even after
        // the seek: wait while the clip has a video track or its tracks are
        // still unknown, but not for a clip known to be sound only.
        const { video: videoTracks, audio: audioTracks } = trackCounts(video);
        const soundOnly = videoTracks === 0 && audioTracks > 0;
        if (soundOnly || (videoTracks === 0 && attempts >= maxUnknownTrackAttempts)) {
          throw new Error('Video has invalid dimensions');
        }
        lookAgain();
        return;
      }
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = Math.floor((videoHeight * width) / videoWidth + 0.5);
      const context = readableContext(canvas);
      if (!context) throw new Error('Failed to get canvas rendering context');
      context.drawImage(video, 0, 0, canvas.width, canvas.height);
      if (!hasPixels(context, canvas)) {
        // WebKitGTK may report the seek before the frame is there: nothing is
        // drawn. Look again shortly (until the time limit), seeking anew every third time.
        lookAgain();
        return;
      }
      // The frame is on the canvas: the element is done before the encoding.
      release();
      canvas.toBlob(
        (blob) => {
          try {
            if (!blob) throw new Error('Failed to create thumbnail blob');
            finish({ result: encoder ? { blob, blurhash: encoder(canvas) } : { blob } });
          } catch (error) {
            fail(error);
          }
        },
        'image/jpeg',
        0.6,
      );
    };
    const attempt = () => {
      if (settled) return;
      try {
        draw();
      } catch (error) {
        fail(error);
      }
    };

    if (signal?.aborted) {
      stop();
      return;
    }
    signal?.addEventListener('abort', stop, { once: true });
    video.muted = true;
    video.crossOrigin = 'anonymous';
    video.preload = 'metadata';
    video.onloadedmetadata = () => {
      try {
        target = Math.min(1, video.duration / 2) || 0;
        // Already on its way there (the start the URL asks for): its own
        // seek completes as ours would, one round trip sooner.
        if (video.seeking && Math.abs(video.currentTime - target) < 0.001) return;
        video.currentTime = target;
      } catch (error) {
        fail(error);
      }
    };
    // A seek superseded by a later one may still report; only the last counts.
    video.onseeked = () => {
      if (!video.seeking) attempt();
    };
    video.onerror = () => fail(new Error(`Failed to load video: ${name}`));
    // The media engine starts a clip at a temporal fragment's time: it seeks
    // one second in as soon as it knows the clip, before the page hears of it.
    video.src = `${source}#t=${fragmentStart}`;
  });
}
