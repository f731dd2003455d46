// How each folder kind looks wherever a folder is shown (chips, the sidebar's
// heading): its icon and colours, and the tooltip line that explains it.
import Folder from '@lucide/svelte/icons/folder';
import FolderCheck from '@lucide/svelte/icons/folder-check';
import FolderInput from '@lucide/svelte/icons/folder-input';
import FolderX from '@lucide/svelte/icons/folder-x';
import type { LucideIcon } from '@lucide/svelte';
import type { ChipKind } from './folder-chips';

export interface ChipLook {
  icon: LucideIcon;
  /** Classes of the icon. */
  iconClass: string;
  /** Classes of the chip's ground. */
  chipClass: string;
  /** The tooltip's first line; the full path follows it. */
  hint: string | null;
}

export const chipLooks: Record<ChipKind, ChipLook> = {
  rejects: {
    icon: FolderX,
    iconClass: 'text-destructive',
    chipClass: 'border-destructive/25 bg-destructive/10 hover:bg-destructive/15',
    hint: 'videos that are rejected get moved to this folder',
  },
  destination: {
    icon: FolderCheck,
    iconClass: 'text-primary',
    chipClass: 'border-primary/25 bg-primary/10 hover:bg-primary/15',
    hint: 'connected as a possible sorting option',
  },
  plain: {
    icon: Folder,
    iconClass: 'text-muted-foreground',
    chipClass: 'bg-card hover:bg-accent',
    hint: null,
  },
};

/** The icon of a destination wherever destinations are listed (section header, lists). */
export const DestinationIcon = FolderInput;
