// For page tests: the entries of a folder's activity log in the in-memory
// files, read once every queued log write has landed.
import { queueActivityWrite } from './activity-log';
import type { MemoryFs } from './memory-fs.test-support';

export async function writtenLog(disk: MemoryFs, folder: string): Promise<Record<string, unknown>[]> {
  await queueActivityWrite(async () => undefined);
  return (disk.text(`${folder}/.velmarinth.log`) ?? '')
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line) as Record<string, unknown>);
}
