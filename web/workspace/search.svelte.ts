// The folder view's search box: the typed text, and the search applied 120 ms
// after the last change.
import { appliedSearchOf } from './video-filters';

export const SEARCH_DEBOUNCE_MS = 120;

export class DebouncedSearch {
  /** The text in the box. */
  text = $state('');
  /** The text trimmed and lower-cased, once typing has paused. */
  applied = $state('');
  #timer: ReturnType<typeof setTimeout> | null = null;

  /** A change of the text: the search applies after the pause. */
  setText(text: string): void {
    this.text = text;
    this.#cancel();
    this.#timer = setTimeout(() => {
      this.#timer = null;
      this.applied = appliedSearchOf(this.text);
    }, SEARCH_DEBOUNCE_MS);
  }

  /** Applies the text at once. */
  applyNow(): void {
    this.#cancel();
    this.applied = appliedSearchOf(this.text);
  }

  /** Empties both texts at once. */
  clear(): void {
    this.#cancel();
    this.text = '';
    this.applied = '';
  }

  dispose(): void {
    this.#cancel();
  }

  #cancel(): void {
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
  }
}
