// The table's model: its four columns and rows identified by the clip's path.
// Rows are made only for the rows that are rendered, so a folder of tens of
// thousands of clips costs nothing until it is scrolled to.
import {
  constructRow,
  constructTable,
  createColumnHelper,
  tableFeatures,
  type Row,
} from '@tanstack/table-core';
import { storeReactivityBindings } from '@tanstack/table-core/store-reactivity-bindings';
import type { SortKey } from './sort-videos';
import type { VideoEntry } from './video-entry';

const features = tableFeatures({ coreReactivityFeature: storeReactivityBindings() });
const helper = createColumnHelper<typeof features, VideoEntry>();

export type ColumnId = 'thumbnail' | SortKey;

/** The columns in order: id, header label, and whether the header sorts. */
export const tableColumns: readonly { id: ColumnId; label: string; sorts: boolean }[] = [
  { id: 'thumbnail', label: 'Preview', sorts: false },
  { id: 'name', label: 'Name', sorts: true },
  { id: 'duration', label: 'Duration', sorts: true },
  { id: 'size', label: 'Size', sorts: true },
];

const columns = helper.columns([
  helper.display({ id: 'thumbnail', header: 'Preview' }),
  helper.accessor('name', { id: 'name', header: 'Name' }),
  helper.accessor('duration', { id: 'duration', header: 'Duration' }),
  helper.accessor('size', { id: 'size', header: 'Size' }),
]);

export type VideoRow = Row<typeof features, VideoEntry>;

export interface VideoTableModel {
  /** The row of the clip at an index of the list the table was made for. */
  row(index: number): VideoRow | null;
  /** The column ids in the order the table shows them. */
  columnIds(): string[];
}

/** A model over the list as given: no sorting or filtering of its own. */
export function createVideoTable(videos: readonly VideoEntry[]): VideoTableModel {
  const table = constructTable({
    features,
    columns,
    data: videos as VideoEntry[],
    getRowId: (entry) => entry.path,
  });
  const rows = new Map<number, VideoRow>();
  return {
    row(index) {
      const entry = videos[index];
      if (!entry) return null;
      let row = rows.get(index);
      if (!row || row.original !== entry) {
        row = constructRow(table, entry.path, entry, index, 0);
        rows.set(index, row);
      }
      return row;
    },
    columnIds: () => table.getAllLeafColumns().map((column) => column.id),
  };
}
