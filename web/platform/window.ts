// The current window's operations for the page's own title bar.
import { invokePlugin, listen, type UnlistenFn } from './bridge';

const win = <T>(operation: string) => invokePlugin<T>('window', operation, { label: 'main' });

export const minimize = () => win<null>('minimize');
export const toggleMaximize = () => win<null>('toggle_maximize');
/** The toggle that a double click on a drag region uses. */
export const internalToggleMaximize = () => win<null>('internal_toggle_maximize');
export const close = () => win<null>('close');
export const isMaximized = () => win<boolean>('is_maximized');
/** Starts moving the window with the pointer (call on a primary-button press in a drag region). */
export const startDragging = () => win<null>('start_dragging');
/** Starts resizing the frameless window from an edge: "n", "ne", "e", "se", "s", "sw", "w", "nw". */
export const startResizeDragging = (edge: string) =>
  invokePlugin<null>('window', 'start_resize_dragging', { label: 'main', edge });

export interface WindowSize {
  width: number;
  height: number;
}

export const onResized = (handler: (size: WindowSize) => void): Promise<UnlistenFn> =>
  listen<WindowSize>('window-resized', ({ payload }) => handler(payload));

/** Gives the page's web view the keyboard focus. */
export const setWebviewFocus = () => invokePlugin<null>('webview', 'set_webview_focus', { label: 'main' });
