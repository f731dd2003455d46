// The web view's media engine does part of its work only for the first clips
// it opens in a process: right after a start, the first eight thumbnail grabs
// take about twice as long to reach their clip's metadata as later ones. One
// still taken from a tiny clip built into the page, as soon as the page has
// drawn itself, does that work before the user's first folder needs it.
//
// The clip: 2 s of a plain 64×64 H.264 picture (a key frame every second) with
// a silent mono AAC track, made with
//   ffmpeg -f lavfi -i color=c=0x406080:size=64x64:rate=10:duration=2
//     -f lavfi -i anullsrc=r=22050:cl=mono -c:v libx264 -preset veryslow
//     -pix_fmt yuv420p -g 10 -c:a aac -b:a 8k -t 2 -map_metadata -1
//     -fflags +bitexact engine-warm-up.mp4
import clipAddress from './engine-warm-up.mp4?url';
import { grabStill, type GrabResult } from './thumbnails';

export interface WarmUpDeps {
  /** The built-in clip's bytes. */
  loadClip: () => Promise<Blob>;
  grab: (source: string, name: string) => Promise<GrabResult>;
}

const defaultDeps: WarmUpDeps = {
  loadClip: async () => {
    const response = await fetch(clipAddress);
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    return new Blob([await response.arrayBuffer()], { type: 'video/mp4' });
  },
  grab: (source, name) => grabStill(source, name, undefined, 64),
};

/**
 * Takes one still from the built-in clip and throws it away. True when the
 * engine gave one; a failure only costs the head start, so it is logged and
 * never thrown.
 */
export async function warmUpMediaEngine(deps: WarmUpDeps = defaultDeps): Promise<boolean> {
  let address: string | null = null;
  try {
    address = URL.createObjectURL(await deps.loadClip());
    await deps.grab(address, 'the media engine warm-up clip');
    return true;
  } catch (error) {
    console.warn('Media engine warm-up failed:', error);
    return false;
  } finally {
    if (address !== null) URL.revokeObjectURL(address);
  }
}
