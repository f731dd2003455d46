// The folder's destinations and rejects folder as the folder view uses them:
// the chips derived from its index record, and the operations that change
// that record (connect, disconnect, rejects folder), add a destination by
// name or by browsing, and open a folder with the system.
import {
  appendActivity,
  changeRejectDirectory,
  connectDestination,
  destinationKeyForName,
  disconnectDestination,
  relativeToFolder,
  type FolderIndex,
} from '../../folder-data';
import { pickFolder } from '../../platform/dialog';
import { exists, mkdir } from '../../platform/fs';
import { openPath } from '../../platform/opener';
import { recordOfUnsavedIndex } from '../index-warning';
import {
  chipKindOf,
  destinationKeysOf,
  folderChipsOf,
  isNotCreated,
  lastSegment,
  rejectsKeyOf,
  rejectsPathOf,
  type ChipKind,
  type FolderChip,
} from './folder-chips';

/** What the destinations read from and write back into the folder view. */
export interface DestinationsHost {
  readonly folderPath: string;
  readonly folders: readonly string[];
  readonly scanning: boolean;
  derur: FolderIndex | null;
}

export class FolderDestinations {
  readonly #host: DestinationsHost;

  /** The rejects folder's path; null when its stored key must not be resolved. */
  readonly rejectsPath: string | null = $derived.by(() =>
    rejectsPathOf(this.#host.folderPath, this.#host.derur),
  );
  /** The rejects chip, then the destinations in stored order. */
  readonly folderChips: FolderChip[] = $derived.by(() =>
    folderChipsOf(this.#host.folderPath, this.#host.derur),
  );
  /** The targets of the footer's "Sort video". */
  readonly destinationChips: FolderChip[] = $derived(
    this.folderChips.filter((chip) => chip.kind === 'destination'),
  );

  /** The text of the "Add new" popover and of the create dialog (one value for both). */
  newFolderName = $state('');
  /** Why the typed name was refused; shown under the field until it changes. */
  newFolderError = $state<string | null>(null);
  addPopoverOpen = $state(false);
  createDialogOpen = $state(false);

  constructor(host: DestinationsHost) {
    this.#host = host;
  }

  chipKind(path: string): ChipKind {
    return chipKindOf(path, this.#host.folderPath, this.#host.derur);
  }

  /** The folder key of a path, as the index stores it. */
  keyOf(path: string): string {
    return relativeToFolder(this.#host.folderPath, path);
  }

  isNotCreated(path: string): boolean {
    return isNotCreated(path, this.#host.folders, this.#host.scanning);
  }

  /**
   * Runs one change of the index and shows its record. An index that could
   * not be written still shows the change (with a warning); any other
   * failure goes to the console under `failure` and answers null.
   */
  async #change<T>(run: () => Promise<T>, recordOf: (result: T) => FolderIndex | null, failure: string) {
    const folder = this.#host.folderPath;
    try {
      const result = await run();
      const record = recordOf(result);
      if (record) this.#host.derur = record;
      return { result, saved: true as const };
    } catch (error) {
      const record = recordOfUnsavedIndex(folder, error, { oncePerFolder: false });
      if (!record) {
        console.error(failure, error);
        return null;
      }
      this.#host.derur = record;
      return { result: null, saved: false as const };
    }
  }

  /** Adds the key to the destinations; a key already there changes and logs nothing. */
  async connectDestination(key: string): Promise<void> {
    const folder = this.#host.folderPath;
    const outcome = await this.#change(
      () => connectDestination(folder, key),
      // A key already shown changes nothing, not even the record shown. One
      // stored meanwhile through another tab on the folder shows the stored record.
      ({ index, added }) => (added || !destinationKeysOf(this.#host.derur).includes(key) ? index : null),
      'Failed to connect folder:',
    );
    if (!outcome) return;
    // A key that was already there is never written, so a failed write means it was new.
    if (outcome.saved && !outcome.result.added) return;
    const name = lastSegment(key);
    void appendActivity(folder, {
      action: 'connect',
      object: name,
      message: `Connected destination folder ${name}`,
      level: 'info',
    });
  }

  async disconnectDestination(key: string): Promise<void> {
    const folder = this.#host.folderPath;
    const outcome = await this.#change(
      () => disconnectDestination(folder, key),
      (index) => index,
      'Failed to disconnect folder:',
    );
    if (!outcome) return;
    void appendActivity(folder, {
      action: 'disconnect',
      object: key,
      message: `Disconnected destination folder ${lastSegment(key)}`,
      level: 'info',
    });
  }

  async setRejectsFolder(path: string): Promise<void> {
    const folder = this.#host.folderPath;
    const key = relativeToFolder(folder, path);
    const shown = rejectsKeyOf(this.#host.derur);
    const outcome = await this.#change(
      () => changeRejectDirectory(folder, key),
      ({ index }) => index,
      'Failed to set rejects location:',
    );
    if (!outcome) return;
    void appendActivity(folder, {
      action: 'set-rejects',
      // The stored key the change replaced; the shown one when the write failed.
      from: outcome.saved ? outcome.result.previous : shown,
      to: key,
      message: 'Changed rejects folder',
      level: 'info',
    });
  }

  #closeForms(): void {
    this.addPopoverOpen = false;
    this.createDialogOpen = false;
  }

  /** Submitting the "Add new" form or the create dialog: connects "/" and the typed name. */
  async addNewDestination(event?: Event): Promise<void> {
    event?.preventDefault();
    const typed = destinationKeyForName(this.newFolderName);
    if (!typed.ok) {
      this.newFolderError = typed.error;
      return;
    }
    await this.connectDestination(typed.key);
    this.newFolderName = '';
    this.newFolderError = null;
    this.#closeForms();
  }

  /** "Browse existing…": connects a folder chosen in the system's folder picker. */
  async browseForDestination(): Promise<void> {
    const folder = this.#host.folderPath;
    let chosen: string | null;
    try {
      chosen = await pickFolder({ defaultPath: folder });
    } catch (error) {
      console.error('Failed to pick folder:', error);
      return;
    }
    if (typeof chosen !== 'string') return;
    await this.connectDestination(relativeToFolder(folder, chosen));
    this.#closeForms();
  }

  /** Creates the folder (with its parents) when it is missing, then opens it in the file manager. */
  async openFolderWithSystem(path: string): Promise<void> {
    try {
      if (!(await exists(path))) await mkdir(path, { recursive: true });
      await openPath(path);
    } catch (error) {
      console.error('Failed to open folder:', error);
    }
  }
}

/** What the chips and the sidebar's folder details read from and change in the folder view. */
export interface ChipsView {
  readonly folderPath: string;
  readonly folders: readonly string[];
  selectedFolder: string | null;
  selectedPath: string | null;
  readonly destinations: FolderDestinations;
  readonly onOpenFolderInTab?: (path: string) => void;
}
