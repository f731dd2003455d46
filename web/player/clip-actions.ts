// The context menu's actions on the playing clip: loop, copy the file or its
// path, show it in the file manager.
import { toast } from '../lib/toasts';
import { writeText } from '../platform/clipboard';
import { copyFileToClipboard } from '../platform/commands';
import { revealItemInDir } from '../platform/opener';
import type { PlayerController } from './player-controller.svelte';

export class ClipActions {
  readonly #player: PlayerController;

  constructor(player: PlayerController) {
    this.#player = player;
  }

  toggleLoop(): void {
    const s = this.#player.s;
    s.loopEnabled = !s.loopEnabled;
    void this.#player.setMpvOption('loop-file', s.loopEnabled ? 'inf' : 'no');
  }

  /** Puts the file itself on the clipboard, for pasting into a file manager. */
  async copyFile(): Promise<void> {
    const path = this.#path();
    if (path === null) return;
    try {
      await copyFileToClipboard(path);
      toast.success('File copied.');
    } catch (error) {
      this.#player.reportFailure('Failed to copy file')(error);
    }
  }

  async copyPath(): Promise<void> {
    const path = this.#path();
    if (path === null) return;
    try {
      await writeText(path);
      toast.success('Path copied.');
    } catch (error) {
      this.#player.reportFailure('Failed to copy path')(error);
    }
  }

  async reveal(): Promise<void> {
    const path = this.#path();
    if (path === null) return;
    try {
      await revealItemInDir(path);
    } catch (error) {
      this.#player.reportFailure('Failed to reveal file')(error);
    }
  }

  #path(): string | null {
    return this.#player.host.video()?.path ?? null;
  }
}
