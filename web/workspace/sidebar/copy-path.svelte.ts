// "Copy path": puts a path on the clipboard and shows "Copied!" on every
// "Copy path" button of the sidebar for a moment.
import { writeText } from '../../platform/clipboard';

export const copiedForMs = 1500;

export class CopyPathFeedback {
  copied = $state(false);
  #timer: ReturnType<typeof setTimeout> | undefined;

  async copyPathText(text: string): Promise<void> {
    try {
      await writeText(text);
    } catch (error) {
      console.error('Failed to copy path:', error);
      return;
    }
    this.copied = true;
    clearTimeout(this.#timer);
    this.#timer = setTimeout(() => (this.copied = false), copiedForMs);
  }

  dispose(): void {
    clearTimeout(this.#timer);
  }
}
