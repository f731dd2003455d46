// Dragging a clip's file out of the window to another program.
import { startDrag } from '../platform/drag';
import type { VideoEntry } from '../workspace/video-entry';
import { findThumbnail } from './thumbnails';

/**
 * Bound to the drag start of cards, rows and the sidebar's preview. The web
 * view's own drag is always cancelled; a clip with a thumbnail is dragged by
 * the drag-out plug-in, its cached thumbnail file shown under the pointer.
 * The plug-in gets the thumbnail's file path, never the media server's URL
 * (which carries the server's secret token).
 */
export async function startDragOut(event: DragEvent, entry: VideoEntry): Promise<void> {
  event.preventDefault();
  if (!entry.thumb) return;
  const path = entry.path;
  try {
    // The picture is optional: without it the drag shows the system's default one.
    const icon = await findThumbnail(path).catch(() => null);
    await startDrag([path], icon ?? undefined);
  } catch (error) {
    console.error('Failed to start drag:', error);
  }
}
