// Mounts the folder view in its test host on clips named in folder "/f".
import { renderWithTooltips } from '../shell/testing/with-tooltips';
import type { FolderIndex } from '../folder-data';
import Host from './FolderViewHost.test-fixture.svelte';
import { createVideoEntry, type VideoEntry } from './video-entry';

export type HostTab = { videos: VideoEntry[]; folders: string[]; derur: FolderIndex | null };

/** Mounts the view on "/f/<name>" for each name; answers a reader of the host's tab. */
export function mountFolderView(names: string[]): () => HostTab {
  let tab!: HostTab;
  renderWithTooltips(Host, {
    initial: { videos: names.map((n) => createVideoEntry(n, `/f/${n}`)), folders: [], derur: null },
    expose: (t: HostTab) => {
      tab = t;
    },
  });
  return () => tab;
}
