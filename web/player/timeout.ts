// A single timer that is replaced, never doubled.
export class Timeout {
  #id: ReturnType<typeof setTimeout> | null = null;

  /** (Re)starts the timer; a running one is cancelled first. */
  start(ms: number, fire: () => void): void {
    this.cancel();
    this.#id = setTimeout(() => {
      this.#id = null;
      fire();
    }, ms);
  }

  cancel(): void {
    if (this.#id !== null) clearTimeout(this.#id);
    this.#id = null;
  }

  get running(): boolean {
    return this.#id !== null;
  }
}
