/**
 * A 2D context whose pixels stay in ordinary memory, for canvases the page
 * draws only to read back (a thumbnail's frame, a blurhash's samples).
 *
 * Without the hint WebKit may back a canvas with a GL texture, which it reads
 * back on every `getImageData`, `toBlob` or `toDataURL`; where that GL is
 * software, each thumbnail grab's canvas also left ~0.5 MB in the renderer's
 * texture cache after the canvas itself was collected, for good.
 */
export function readableContext(canvas: HTMLCanvasElement): CanvasRenderingContext2D | null {
  return canvas.getContext('2d', { willReadFrequently: true });
}
