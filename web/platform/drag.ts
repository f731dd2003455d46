import { invokePlugin } from './bridge';

/** Starts dragging files out of the window; `icon` is an image file shown under the pointer. */
export const startDrag = (items: string[], icon?: string) =>
  invokePlugin<null>('drag', 'start_drag', { items, icon: icon ?? null });
