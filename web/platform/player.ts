// The video player plug-in: one libmpv player per window, drawn behind the
// transparent page. Every operation names the page's window.
import { invoke, listen, type UnlistenFn } from './bridge';

export type MpvFormat = 'flag' | 'double' | 'int64' | 'string';

/** The value a property reads as in a format; null while libmpv has none. */
export type MpvValue<F extends MpvFormat> = F extends 'flag' ? boolean : F extends 'string' ? string : number;

export interface MpvConfig {
  /** Options applied in this order before the player starts; every value is a string. */
  initialOptions: Record<string, string>;
  /** Properties whose changes arrive as events, with their format, in this order. */
  observedProperties: Record<string, MpvFormat>;
}

/** Payload of the per-window event "mpv-event-<windowLabel>". */
export interface MpvEvent {
  event: string;
  name: string;
  /** In the observed format: a flag is a boolean, a double a number or null, a string a string or null. */
  data: boolean | number | string | null;
  /** The file whose load had started last when the change came, as given to "loadfile"; null before any. */
  path?: string | null;
}

/** Margins of the video inside the window, as fractions of its width and height (each 0 … 0.49). */
export interface VideoMarginRatio {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

const MAIN = 'main';

interface OnWindow {
  windowLabel: string;
}

/** How start sends its configuration: [name, value] pairs, so their order holds. */
export interface MpvStartConfig {
  initialOptions: [string, string][];
  observedProperties: [string, MpvFormat][];
}

export interface MpvCommands {
  'plugin:mpv|start': { args: OnWindow & { mpvConfig: MpvStartConfig }; answer: null };
  'plugin:mpv|stop': { args: OnWindow; answer: null };
  'plugin:mpv|command': { args: OnWindow & { name: string; args: string[] }; answer: null };
  'plugin:mpv|set_property': {
    args: OnWindow & { name: string; value: boolean | number | string };
    answer: null;
  };
  'plugin:mpv|get_property': {
    args: OnWindow & { name: string; format: MpvFormat };
    answer: boolean | number | string | null;
  };
  'plugin:mpv|set_video_margin_ratio': { args: OnWindow & { ratio: VideoMarginRatio }; answer: null };
}

/** Starts the window's player. Options and observations travel as [name, value] pairs so their order holds. */
export const start = (config: MpvConfig, windowLabel = MAIN) =>
  invoke('plugin:mpv|start', {
    windowLabel,
    mpvConfig: {
      initialOptions: Object.entries(config.initialOptions),
      observedProperties: Object.entries(config.observedProperties),
    },
  });

/** Stops the window's player; stopping a stopped player succeeds. */
export const stop = (windowLabel = MAIN) => invoke('plugin:mpv|stop', { windowLabel });

/** Runs a player command: "loadfile" [path], "seek" [seconds, flag] or "set" [property, value]. */
export const command = (name: string, args: string[] = [], windowLabel = MAIN) =>
  invoke('plugin:mpv|command', { windowLabel, name, args });

export const setProperty = (name: string, value: boolean | number | string, windowLabel = MAIN) =>
  invoke('plugin:mpv|set_property', { windowLabel, name, value });

export const getProperty = <F extends MpvFormat>(name: string, format: F, windowLabel = MAIN) =>
  invoke('plugin:mpv|get_property', { windowLabel, name, format }) as Promise<MpvValue<F> | null>;

export const setVideoMarginRatio = (ratio: VideoMarginRatio, windowLabel = MAIN) =>
  invoke('plugin:mpv|set_video_margin_ratio', { windowLabel, ratio });

export const mpvEventName = (windowLabel = MAIN) => `mpv-event-${windowLabel}`;

/** Listens to the window's player events; resolves with the function that stops listening. */
export const listenMpvEvents = (
  handler: (event: MpvEvent) => void,
  windowLabel = MAIN,
): Promise<UnlistenFn> => listen<MpvEvent>(mpvEventName(windowLabel), ({ payload }) => handler(payload));
