// The looks of the sidebar's buttons: they shrink with a narrow sidebar and
// cut their labels at the end (the label sits in a span with `truncate`).
import { buttonVariants } from '../../shell/ui/button';
import { cn } from '../../shell/ui/cn';

/** The pane's first button ("Open video", "Close video", "Open folder"), taking the row's free width. */
export const mainButton = cn(buttonVariants(), 'min-w-0 flex-1');

/** A button of a section's row of actions. */
export const actionButton = cn(
  buttonVariants({ variant: 'outline', size: 'sm' }),
  'max-w-full min-w-0 justify-start',
);
