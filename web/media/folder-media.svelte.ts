// The thumbnail and media-information work of one folder view: the grab and
// probe limiters, the per-path probe requests, the failed thumbnails, the
// statistics merge and the duration probing that a sort by duration needs.
// Created when a folder view mounts and dropped with it; what it writes into
// the entries stays with the tab.
import { convertFileSrc } from '../platform/bridge';
import { statDir, type FileEntry } from '../platform/commands';
import { walkInSlices } from '../lib/time-slices';
import { appSettings } from '../shell/settings/settings.svelte';
import type { EntryUpdates, VideoEntry } from '../workspace/video-entry';
import { encodeBlurhash } from './blurhash';
import { createLimiter } from './limiter';
import { setManifestEntry } from './manifest';
import { probeMedia, type MediaInfo } from './probe';
import {
  findThumbnail,
  grabThumbnail,
  grabTimeoutMs,
  saveThumbnail,
  thumbnailPath,
  writtenThumbnails,
} from './thumbnails';

/** How long probe answers gather before a duration probing run writes them into the list. */
export const probeBatchMs = 100;

/** Thumbnail grabs at a time per folder view. */
export const thumbnailGrabLimit = 8;
/** Media probes at a time per folder view. */
export const mediaProbeLimit = 32;

export interface DurationProbeProgress {
  done: number;
  total: number;
}

export interface FolderMediaSource {
  /** The folder's path as the tab holds it. */
  folderPath: () => string;
  /** The folder view's current list of clips. */
  videos: () => readonly VideoEntry[];
  /**
   * Replaces the listed clips by updated copies (entries are never changed in
   * place); may write them a little later, together with others, and then
   * resolves once they are in the list.
   */
  updateVideos: (updates: EntryUpdates) => void | Promise<void>;
  /**
   * Whether a grab should run: a clip that is no longer near the view when
   * its turn comes is skipped, and a running grab whose clip has left it is
   * stopped at `stopUnwantedGrabs` (either is asked for again once the clip
   * comes near). Every grab runs when absent.
   */
  thumbnailWanted?: (entry: VideoEntry) => boolean;
  /**
   * Resolves when a grab whose turn has come may start (the keys at rest);
   * whether it is still wanted is asked after. Grabs start at once when absent.
   */
  grabMayStart?: () => Promise<void>;
  /** Grabs a still (the web view's media engine by default; tests give their own). */
  grab?: typeof grabThumbnail;
}

const timeOf = (millis: number | null | undefined) => (typeof millis === 'number' ? millis : null);

export class FolderMedia {
  /** Paths whose thumbnail could not be made; replaced by a new set at every addition. */
  failedThumbnails: ReadonlySet<string> = $state(new Set());
  /** {done, total} while a duration probing run counts, else null. */
  durationProbeProgress: DurationProbeProgress | null = $state(null);

  private readonly thumbnailLimiter = createLimiter(thumbnailGrabLimit);
  private readonly thumbnailsInProgress = new Set<string>();
  /** The grabs running now for `generateEntryThumbnail`, by path, each with its stop. */
  private readonly runningGrabs = new Map<string, { entry: VideoEntry; stop: AbortController }>();
  /** Paths whose cached image failed to load and were grabbed anew (once). */
  private readonly regrabbed = new Set<string>();
  private readonly probeLimiter = createLimiter(mediaProbeLimit);
  private readonly mediaProbeRequests = new Map<string, Promise<MediaInfo | null>>();
  private statGeneration = 0;
  private durationProbeGeneration = 0;

  constructor(private readonly source: FolderMediaSource) {}

  /**
   * Finds the clip's cached thumbnail or grabs one (8 at a time), and records
   * the grab's blurhash on the clip and in the folder's manifest. Never fails:
   * a clip that can't get one joins `failedThumbnails`.
   */
  async generateEntryThumbnail(entry: VideoEntry): Promise<void> {
    const { path } = entry;
    if (entry.thumb || this.thumbnailsInProgress.has(path) || this.failedThumbnails.has(path)) return;
    if (!appSettings.thumbnailDisplay) return;
    this.thumbnailsInProgress.add(path);
    try {
      const found = await findThumbnail(path);
      if (found) await this.update(path, { thumb: convertFileSrc(found) });
      else
        await this.thumbnailLimiter(async () => {
          await this.source.grabMayStart?.();
          if (this.source.thumbnailWanted?.(entry) === false) return;
          await this.grabWhileWanted(entry, path);
        });
    } catch (error) {
      this.markThumbnailFailed(entry, path, error);
    } finally {
      this.thumbnailsInProgress.delete(path);
    }
  }

  /**
   * The shown thumbnail image failed to load (a damaged cache file): the
   * clip is grabbed again once; a second failure marks it failed.
   */
  async thumbnailLoadFailed(entry: VideoEntry): Promise<void> {
    const { path } = entry;
    if (this.thumbnailsInProgress.has(path) || this.failedThumbnails.has(path)) return;
    this.update(path, { thumb: null });
    if (this.regrabbed.has(path)) {
      this.markThumbnailFailed(entry, path, new Error('The thumbnail image could not be shown'));
      return;
    }
    this.regrabbed.add(path);
    this.thumbnailsInProgress.add(path);
    try {
      writtenThumbnails.delete(await thumbnailPath(path));
      await this.thumbnailLimiter(() => this.grabInto(entry, path));
    } catch (error) {
      this.markThumbnailFailed(entry, path, error);
    } finally {
      this.thumbnailsInProgress.delete(path);
    }
  }

  /**
   * Stops the running grabs whose clips are no longer wanted (they left the
   * view), so that their places go to the clips the user stopped at.
   */
  stopUnwantedGrabs(): void {
    const wanted = this.source.thumbnailWanted;
    if (!wanted) return;
    for (const { entry, stop } of this.runningGrabs.values()) if (!wanted(entry)) stop.abort();
  }

  /** A grab that can be stopped; a stopped one is neither done nor failed. */
  private async grabWhileWanted(entry: VideoEntry, path: string): Promise<void> {
    const stop = new AbortController();
    this.runningGrabs.set(path, { entry, stop });
    try {
      await this.grabInto(entry, path, stop.signal);
    } catch (error) {
      if (!stop.signal.aborted) throw error;
    } finally {
      this.runningGrabs.delete(path);
    }
  }

  private async grabInto(entry: VideoEntry, path: string, signal?: AbortSignal): Promise<void> {
    const encoder = appSettings.thumbnailBlurhash ? encodeBlurhash : undefined;
    const grab = await (this.source.grab ?? grabThumbnail)(
      path,
      convertFileSrc,
      encoder,
      320,
      grabTimeoutMs,
      signal,
    );
    const saved = await saveThumbnail(path, grab.blob);
    if (appSettings.thumbnailBlurhash && grab.blurhash) {
      // Not waited for: the grab's turn ends with the saved file.
      void this.update(path, { thumb: convertFileSrc(saved), blurhash: grab.blurhash });
      setManifestEntry(this.source.folderPath(), entry.name, grab.blurhash);
    } else void this.update(path, { thumb: convertFileSrc(saved) });
  }

  private markThumbnailFailed(entry: VideoEntry, path: string, error: unknown): void {
    console.warn(`Thumbnail unavailable for "${entry.name}"`, error);
    this.failedThumbnails = new Set([...this.failedThumbnails, path]);
  }

  /**
   * Fills the clip's duration and frame size; each path is probed at most
   * once per folder view (32 at a time), however often it is asked for.
   */
  async probeVideoEntry(entry: VideoEntry | null | undefined): Promise<void> {
    const found = await this.probeFields(entry);
    if (found) await this.source.updateVideos(found);
  }

  /** What a probe of the clip found, as an update of its entry; null when nothing was asked or it failed. */
  private async probeFields(entry: VideoEntry | null | undefined): Promise<EntryUpdates | null> {
    if (!entry || (entry.duration !== null && entry.width !== null)) return null;
    const { path } = entry;
    let request = this.mediaProbeRequests.get(path);
    if (!request) {
      const started = this.probeLimiter(() => probeMedia(path));
      request = started;
      this.mediaProbeRequests.set(path, started);
      started.catch(() => {
        if (this.mediaProbeRequests.get(path) === started) this.mediaProbeRequests.delete(path);
      });
    }
    try {
      const info = await request;
      return new Map([
        [
          path,
          {
            duration: info?.duration ?? null,
            width: info && info.width !== 0 ? info.width : null,
            height: info && info.height !== 0 ? info.height : null,
          },
        ],
      ]);
    } catch (error) {
      console.error('Failed to read media info:', error);
      return null;
    }
  }

  private update(path: string, fields: Partial<VideoEntry>): void | Promise<void> {
    return this.source.updateVideos(new Map([[path, fields]]));
  }

  /**
   * Merges the folder's statistics into the clips that have no size yet;
   * an answer that arrives after a newer run started is dropped. A large
   * folder's answer is merged in slices of a few milliseconds, each written
   * into the list as it is done, so that keys and frames come in between.
   */
  async statFolderEntries(): Promise<void> {
    const generation = ++this.statGeneration;
    if (!this.source.videos().some((entry) => entry.size === null)) return;
    let answer: FileEntry[];
    try {
      answer = await statDir(this.source.folderPath());
    } catch (error) {
      console.error('Failed to stat folder:', error);
      return;
    }
    const overtaken = () => generation !== this.statGeneration;
    const byName = new Map<string, FileEntry>();
    await walkInSlices(
      () => answer.length,
      (index) => {
        const item = answer[index]!;
        byName.set(item.name, item);
      },
      { stop: overtaken },
    );
    let list = this.source.videos();
    let updates = new Map<string, Partial<VideoEntry>>();
    await walkInSlices(
      // Each slice walks the list as it is then.
      () => (list = this.source.videos()).length,
      (index) => {
        const entry = list[index]!;
        if (entry.size !== null) return;
        const item = byName.get(entry.name);
        if (!item) return;
        const modified = timeOf(item.modified);
        updates.set(entry.path, {
          size: item.size,
          modified,
          created: timeOf(item.created) ?? modified,
          readOnly: item.readonly,
        });
      },
      {
        stop: overtaken,
        sliceDone: () => {
          const done = updates;
          updates = new Map();
          return this.source.updateVideos(done);
        },
      },
    );
  }

  /** Probes every clip without a duration, counting in `durationProbeProgress`. */
  async probeMissingDurations(): Promise<void> {
    const generation = ++this.durationProbeGeneration;
    const missing = this.source.videos().filter((entry) => entry.duration === null);
    if (missing.length === 0) {
      this.durationProbeProgress = null;
      return;
    }
    this.durationProbeProgress = { done: 0, total: missing.length };
    // The answers are written in batches: one new list per answer would rebuild
    // the derived lists of a large folder once per clip.
    let pending = new Map<string, Partial<VideoEntry>>();
    let timer: ReturnType<typeof setTimeout> | null = null;
    const flush = () => {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      const batch = pending;
      pending = new Map();
      this.source.updateVideos(batch);
    };
    await Promise.all(
      missing.map(async (entry) => {
        const found = await this.probeFields(entry);
        if (found) {
          for (const [path, fields] of found) pending.set(path, fields);
          timer ??= setTimeout(flush, probeBatchMs);
        }
        const progress = this.durationProbeProgress;
        if (generation === this.durationProbeGeneration && progress) {
          this.durationProbeProgress = { done: progress.done + 1, total: progress.total };
        }
      }),
    );
    flush();
    if (generation === this.durationProbeGeneration) this.durationProbeProgress = null;
  }

  /** Stops counting the running duration probing (its probes go on). */
  cancelDurationProbes(): void {
    this.durationProbeGeneration++;
    this.durationProbeProgress = null;
  }
}
