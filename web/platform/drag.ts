import { invoke } from './bridge';

export interface DragCommands {
  'plugin:drag|start_drag': { args: { items: string[]; icon: string | null }; answer: null };
}

/** Starts dragging files out of the window; `icon` is an image file shown under the pointer. */
export const startDrag = (items: string[], icon?: string) =>
  invoke('plugin:drag|start_drag', { items, icon: icon ?? null });
