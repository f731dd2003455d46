// The loading cover's picture: a blurhash drawn into a small image.
import { decode, isBlurhashValid } from 'blurhash';

const SIZE = 32;

/** A PNG data URL of the blurhash, or null when it is not valid or cannot be drawn. */
export function blurhashImage(hash: string): string | null {
  if (!isBlurhashValid(hash).result) return null;
  const canvas = document.createElement('canvas');
  canvas.width = SIZE;
  canvas.height = SIZE;
  let context: CanvasRenderingContext2D | null = null;
  try {
    context = canvas.getContext('2d');
  } catch {
    return null;
  }
  if (!context) return null;
  const image = context.createImageData(SIZE, SIZE);
  image.data.set(decode(hash, SIZE, SIZE));
  context.putImageData(image, 0, 0);
  return canvas.toDataURL();
}
