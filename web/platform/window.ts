// The current window's operations for the page's own title bar.
import { invoke, listen, type UnlistenFn } from './bridge';

interface OnMain {
  label: string;
}

export interface WindowCommands {
  'plugin:window|minimize': { args: OnMain; answer: null };
  'plugin:window|toggle_maximize': { args: OnMain; answer: null };
  'plugin:window|internal_toggle_maximize': { args: OnMain; answer: null };
  'plugin:window|close': { args: OnMain; answer: null };
  'plugin:window|is_maximized': { args: OnMain; answer: boolean };
  'plugin:window|start_dragging': { args: OnMain; answer: null };
  'plugin:webview|set_webview_focus': { args: OnMain; answer: null };
}

const main = { label: 'main' };

export const minimize = () => invoke('plugin:window|minimize', main);
export const toggleMaximize = () => invoke('plugin:window|toggle_maximize', main);
/** The toggle that a double click on a drag region uses. */
export const internalToggleMaximize = () => invoke('plugin:window|internal_toggle_maximize', main);
export const close = () => invoke('plugin:window|close', main);
export const isMaximized = () => invoke('plugin:window|is_maximized', main);
/** Starts moving the window with the pointer (call on a primary-button press in a drag region). */
export const startDragging = () => invoke('plugin:window|start_dragging', main);

export interface WindowSize {
  width: number;
  height: number;
}

export const onResized = (handler: (size: WindowSize) => void): Promise<UnlistenFn> =>
  listen<WindowSize>('window-resized', ({ payload }) => handler(payload));

/** Gives the page's web view the keyboard focus. */
export const setWebviewFocus = () => invoke('plugin:webview|set_webview_focus', main);
