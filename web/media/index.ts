// Thumbnails, blurhash placeholders, the work limiter and media information, as the rest of the page uses them.
export { createLimiter, type Limiter } from './limiter';
export { blurhashToDataUrl, encodeBlurhash } from './blurhash';
export {
  hashString,
  thumbnailCacheDir,
  thumbnailPath,
  findThumbnail,
  saveThumbnail,
  grabThumbnail,
  writtenThumbnails,
  type GrabResult,
} from './thumbnails';
export { loadBlurhashManifest, setManifestEntry, type BlurhashManifest } from './manifest';
export { probeMedia, type MediaInfo } from './probe';
export {
  FolderMedia,
  thumbnailGrabLimit,
  mediaProbeLimit,
  type DurationProbeProgress,
  type FolderMediaSource,
} from './folder-media.svelte';
export {
  formatDuration,
  formatSize,
  resolutionLabel,
  formatBitrate,
  mediaLabels,
  type MediaLabels,
} from './format';
