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

export interface OwnCommands {
  stat_dir: { args: { path: string }; answer: FileEntry[] };
  rename_file: { args: { filePath: string; newName: string }; answer: string };
  move_file_to_folder: { args: { filePath: string; folderName: string }; answer: string };
  undo_move_file: { args: { filePath: string }; answer: string };
  copy_file_to_clipboard: { args: { filePath: string }; answer: null };
  probe_media: { args: { path: string }; answer: ProbeResult };
  probe_media_ffprobe: { args: { path: string }; answer: ProbeResult };
  audio_track_names: { args: { filePath: string }; answer: AudioTrack[] };
}

export const statDir = (path: string) => invoke('stat_dir', { path });
export const renameFile = (filePath: string, newName: string) => invoke('rename_file', { filePath, newName });
export const moveFileToFolder = (filePath: string, folderName: string) =>
  invoke('move_file_to_folder', { filePath, folderName });
export const undoMoveFile = (filePath: string) => invoke('undo_move_file', { filePath });
export const copyFileToClipboard = (filePath: string) => invoke('copy_file_to_clipboard', { filePath });
export const probeMedia = (path: string) => invoke('probe_media', { path });
export const probeMediaFfprobe = (path: string) => invoke('probe_media_ffprobe', { path });
export const audioTrackNames = (filePath: string) => invoke('audio_track_names', { filePath });
