// The program's own native commands and their reply records.
import { invoke } from './bridge';

export interface FileEntry {
  name: string;
  size: number;
  modified: number | null;
  created: number | null;
  readonly: boolean;
}

export interface ProbeResult {
  duration: number | null;
  width: number | null;
  height: number | null;
  bitrate: number | null;
}

export interface AudioTrack {
  index: number;
  name: string | null;
}

export const statDir = (path: string) => invoke<FileEntry[]>('stat_dir', { path });
export const renameFile = (filePath: string, newName: string) =>
  invoke<string>('rename_file', { filePath, newName });
export const moveFileToFolder = (filePath: string, folderName: string) =>
  invoke<string>('move_file_to_folder', { filePath, folderName });
export const undoMoveFile = (filePath: string) => invoke<string>('undo_move_file', { filePath });
export const copyFileToClipboard = (filePath: string) => invoke<null>('copy_file_to_clipboard', { filePath });
export const probeMedia = (path: string) => invoke<ProbeResult>('probe_media', { path });
export const probeMediaFfprobe = (path: string) => invoke<ProbeResult>('probe_media_ffprobe', { path });
export const audioTrackNames = (filePath: string) => invoke<AudioTrack[]>('audio_track_names', { filePath });
