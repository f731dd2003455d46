// Shared looks of the menu bar's menus.
export const triggerClass =
  'flex h-7 items-center rounded-lg px-2.5 text-sm outline-none select-none focus-visible:ring-2 focus-visible:ring-ring hover:bg-accent hover:text-accent-foreground data-[state=open]:bg-accent data-[state=open]:text-accent-foreground';

export const contentClass =
  'z-50 min-w-48 rounded-lg border bg-popover p-1 text-popover-foreground shadow-md outline-none';

export const itemClass =
  'relative flex h-7 cursor-default items-center gap-2 rounded-md px-2 text-sm outline-none select-none data-disabled:pointer-events-none data-disabled:opacity-50 data-highlighted:bg-accent data-highlighted:text-accent-foreground data-[state=open]:bg-accent';

export const checkItemClass = `${itemClass} pl-7`;

export const headingClass = 'px-2 pt-1.5 pb-1 text-xs font-semibold text-muted-foreground';

export const separatorClass = '-mx-1 my-1 h-px bg-border';
