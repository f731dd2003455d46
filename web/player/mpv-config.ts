// How the player session is started: libmpv's options, in order, and the
// properties whose changes the page follows.
import type { MpvConfig } from '../platform/player';

export const playerMpvConfig: MpvConfig = {
  // The plug-in draws through its own render path whatever "vo" says here.
  initialOptions: {
    vo: 'gpu-next',
    hwdec: 'auto-safe',
    'keep-open': 'yes',
    'force-window': 'yes',
    cache: 'yes',
    'demuxer-max-bytes': '150MiB',
    'demuxer-max-back-bytes': '75MiB',
    osc: 'no',
    'input-default-bindings': 'no',
    'input-vo-keyboard': 'no',
  },
  observedProperties: {
    pause: 'flag',
    'time-pos': 'double',
    duration: 'double',
    'eof-reached': 'flag',
    aid: 'string',
    'loop-file': 'string',
    seeking: 'flag',
  },
};
