import { describe, expect, it } from 'vitest';
import { createVideoTable, tableColumns } from './table-model';
import { createVideoEntry } from './video-entry';

describe('createVideoTable', () => {
  it('shows the list as given, rows named by path, columns in order', () => {
    const videos = [createVideoEntry('b.mp4', '/f/b.mp4'), createVideoEntry('a.mp4', '/f/a.mp4')];
    videos[1]!.duration = 12;
    const model = createVideoTable(videos);
    expect(model.columnIds()).toEqual(tableColumns.map((c) => c.id));
    expect(model.row(0)?.id).toBe('/f/b.mp4');
    const cells = model
      .row(1)
      ?.getAllCells()
      .map((cell) => [cell.column.id, cell.getValue()]);
    expect(cells).toEqual([
      ['thumbnail', undefined],
      ['name', 'a.mp4'],
      ['duration', 12],
      ['size', null],
    ]);
    expect(model.row(2)).toBeNull();
  });
});
