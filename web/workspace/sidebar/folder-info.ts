// The contents of a selected folder: whether it exists and how many files
// and sub-folders it holds.
import { exists, readDir } from '../../platform/fs';

export interface FolderInfo {
  exists: boolean;
  files: number;
  folders: number;
}

export async function readFolderInfo(path: string): Promise<FolderInfo> {
  if (!(await exists(path))) return { exists: false, files: 0, folders: 0 };
  const entries = await readDir(path);
  return {
    exists: true,
    files: entries.filter((entry) => entry.isFile).length,
    folders: entries.filter((entry) => entry.isDirectory).length,
  };
}
