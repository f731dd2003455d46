// Blurhash placeholders: encoding a grabbed still, and decoding a hash into a
// small PNG data URL, remembered per hash.
import { decode, encode, isBlurhashValid } from 'blurhash';
import { readableContext } from './readable-canvas';

/**
 * The decoded placeholders, least recently used first. Scrolling a large
 * folder whose clips all have hashes passes one card per clip: only the
 * latest are kept (a screen of cards and its surroundings holds a few hundred).
 */
const blurhashImageCache = new Map<string, string | null>();
export const blurhashImagesKept = 1000;
let decodeCanvas: HTMLCanvasElement | null = null;

/**
 * The hash decoded into a `width` × `height` PNG data URL, remembered per
 * hash. Null for a hash the decoder refuses (a hand-edited manifest), so the
 * card shows its plain box instead.
 */
export function blurhashToDataUrl(hash: string, width = 32, height = 20): string | null {
  const known = blurhashImageCache.get(hash);
  if (known !== undefined) {
    blurhashImageCache.delete(hash);
    blurhashImageCache.set(hash, known);
    return known;
  }
  let url: string | null = null;
  if (isBlurhashValid(hash).result) {
    try {
      const pixels = decode(hash, width, height, 1);
      decodeCanvas ??= document.createElement('canvas');
      decodeCanvas.width = width;
      decodeCanvas.height = height;
      const context = readableContext(decodeCanvas);
      if (context) {
        const image = context.createImageData(width, height);
        image.data.set(pixels);
        context.putImageData(image, 0, 0);
        url = decodeCanvas.toDataURL('image/png');
      }
    } catch {
      url = null;
    }
  }
  blurhashImageCache.set(hash, url);
  if (blurhashImageCache.size > blurhashImagesKept)
    blurhashImageCache.delete(blurhashImageCache.keys().next().value!);
  return url;
}

/** The blurhash (4 × 3 components) of a drawable image, sampled 32 pixels wide; "" when it can't be drawn. */
export function encodeBlurhash(image: HTMLCanvasElement): string {
  const height = Math.max(1, Math.round((32 * image.height) / image.width));
  const canvas = document.createElement('canvas');
  canvas.width = 32;
  canvas.height = height;
  const context = readableContext(canvas);
  if (!context) return '';
  context.drawImage(image, 0, 0, 32, height);
  const pixels = context.getImageData(0, 0, 32, height).data;
  return encode(pixels, 32, height, 4, 3);
}
