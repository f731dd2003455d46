// Which files count as clips: the extensions of the codec families that the
// web view's media engine says it can play.

export const codecProbeTypes: readonly (readonly [family: string, types: readonly string[]])[] = [
  [
    'H264',
    ['video/mp4; codecs="avc1.42E01E"', 'video/mp4; codecs="avc1.4D401E"', 'video/mp4; codecs="avc1.640028"'],
  ],
  ['VP9', ['video/webm; codecs="vp09.00.10.08"']],
  ['VP8', ['video/webm; codecs="vp8"']],
  ['AV1', ['video/mp4; codecs="av01.0.08M.08"', 'video/webm; codecs="av01.0.08M.08"']],
  ['HEVC', ['video/mp4; codecs="hvc1.1.6.L93.B0"', 'video/mp4; codecs="hev1.1.6.L93.B0"']],
  ['AAC', ['audio/mp4; codecs="mp4a.40.2"']],
  ['MP3', ['audio/mpeg', 'audio/mp4; codecs="mp3"']],
  ['Opus', ['audio/webm; codecs="opus"', 'audio/ogg; codecs="opus"']],
  ['Vorbis', ['audio/webm; codecs="vorbis"', 'audio/ogg; codecs="vorbis"']],
  ['FLAC', ['audio/flac', 'audio/webm; codecs="flac"', 'audio/ogg; codecs="flac"']],
  ['Wave', ['audio/wav']],
];

export const codecExtensions: Readonly<Record<string, readonly string[]>> = {
  H264: ['mp4', 'm4v', 'mov'],
  VP9: ['webm', 'mkv'],
  VP8: ['webm', 'mkv'],
  AV1: ['mp4', 'webm', 'mkv'],
  HEVC: ['mp4', 'm4v', 'mov', 'mkv'],
  AAC: ['m4a', 'mp4', 'aac'],
  MP3: ['mp3'],
  Opus: ['opus', 'ogg', 'webm', 'mkv'],
  Vorbis: ['ogg', 'oga', 'webm', 'mkv'],
  FLAC: ['flac', 'ogg', 'mkv'],
  Wave: ['wav'],
};

export type MediaTypeTest = (type: string) => boolean;

/** The families whose media types the test accepts (a test that throws accepts nothing). */
export function supportedFamilies(test: MediaTypeTest): string[] {
  const accepts = (type: string) => {
    try {
      return test(type);
    } catch {
      return false;
    }
  };
  return codecProbeTypes.filter(([, types]) => types.some(accepts)).map(([family]) => family);
}

/** The lower-case extensions of the families that the test accepts. */
export function recognisedExtensionsFor(test: MediaTypeTest): Set<string> {
  return new Set(supportedFamilies(test).flatMap((family) => codecExtensions[family] ?? []));
}

/**
 * The web view's media-source type test; where the engine has no media-source
 * extensions, whether a media element could play the type.
 */
export function webViewTypeTest(): MediaTypeTest {
  if (typeof MediaSource !== 'undefined' && typeof MediaSource.isTypeSupported === 'function') {
    return (type) => MediaSource.isTypeSupported(type);
  }
  const probe = document.createElement('video');
  return (type) => probe.canPlayType(type) !== '';
}

/** True when the name's extension (the whole name when it has no ".") is recognised. */
export function isRecognisedName(name: string, extensions: ReadonlySet<string>): boolean {
  const dot = name.lastIndexOf('.');
  return extensions.has((dot >= 0 ? name.slice(dot + 1) : name).toLowerCase());
}
