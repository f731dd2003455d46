// What the page holds for a folder of many clips (60,000 by default), built
// step by step as the folder view builds it: the listing, the clip entries,
// the statistics merged into them, the lists and maps derived from them.
// Each step reports the memory it adds once garbage is collected, in MiB and
// in bytes a clip; a step that drops something reports what that gave back.
//
// Two engines:
// - the web view's own, JavaScriptCore (bench/folder_state_memory.sh bundles
//   this file and runs it through the engine's C API, bench/jsc_memory.py):
//   the figures that count for the program, as the process's anonymous memory;
// - Node's V8: cd web && node --expose-gc node_modules/.bin/vite-node ../bench/folder_state_memory.ts
//   (heapUsed; V8 lays out objects and strings differently).
import {
  packDirListing,
  unpackDirListing,
  type DirEntry,
} from "../web/platform/fs";
import type { FileEntry } from "../web/platform/commands";
import { listFolderEntries } from "../web/workspace/folder-listing";
import { updateEntries, type VideoEntry } from "../web/workspace/video-entry";
import { clipTypes } from "../web/workspace/video-filters";

interface Held {
  listing?: string;
  statistics?: string;
  entries?: DirEntry[];
  videos?: VideoEntry[];
  paths?: string[];
  types?: unknown;
  indexByPath?: Map<string, number>;
}

const env = (
  globalThis as { process?: { env: Record<string, string | undefined> } }
).process?.env;
const clips = Number(
  env?.CLIPS ?? (globalThis as { CLIPS?: number }).CLIPS ?? 60_000,
);
const folder = "/tmp/vm-bench-folder-view-AbCdEf/clips-60000";
let held: Held = {};

/** Each step as [what it does, the work]; the work keeps what the page keeps in `held`. */
const steps: [string, () => void][] = [
  [
    "the bridge's answers as text (listing, statistics)",
    () => {
      const names: DirEntry[] = [];
      const now = Date.now();
      const stats: FileEntry[] = [];
      for (let i = 0; i < clips; i++) {
        const name = `clip ${String(i).padStart(6, "0")}.mp4`;
        names.push({
          name,
          isFile: true,
          isDirectory: false,
          isSymlink: false,
        });
        stats.push({
          name,
          size: 100_000 + i,
          modified: now - i,
          created: now - i - 5000,
          readonly: false,
        });
      }
      held.listing = JSON.stringify(packDirListing(names));
      held.statistics = JSON.stringify(stats);
    },
  ],
  [
    "the listing's entries",
    () =>
      (held.entries = unpackDirListing(
        JSON.parse(held.listing!) as ReturnType<typeof packDirListing>,
      )),
  ],
  [
    "the clips' entries",
    () =>
      (held.videos = listFolderEntries(
        folder,
        held.entries!,
        () => true,
      ).videos),
  ],
  [
    "the listing's text and entries dropped",
    () => {
      delete held.listing;
      delete held.entries;
    },
  ],
  [
    "the statistics merged into copies, slice by slice (the answer and the first entries dropped)",
    () => {
      const answer = JSON.parse(held.statistics!) as FileEntry[];
      delete held.statistics;
      const byName = new Map(answer.map((item) => [item.name, item]));
      let list = held.videos!;
      const slice = 3000;
      for (let start = 0; start < list.length; start += slice) {
        const updates = new Map<string, Partial<VideoEntry>>();
        for (const entry of list.slice(start, start + slice)) {
          const item = byName.get(entry.name)!;
          updates.set(entry.path, {
            size: item.size,
            modified: item.modified,
            created: item.created ?? item.modified,
            readOnly: item.readonly,
          });
        }
        list = updateEntries(list, updates);
      }
      held.videos = list;
    },
  ],
  [
    "the folder view's listed paths",
    () => (held.paths = held.videos!.map((entry) => entry.path)),
  ],
  [
    "the folder view's clip types",
    () => (held.types = clipTypes(held.videos!)),
  ],
  [
    "the folder view's index by path",
    () => {
      const map = new Map<string, number>();
      held.paths!.forEach((path, index) => map.set(path, index));
      held.indexByPath = map;
    },
  ],
  ["everything dropped (what the folder holds at rest)", () => (held = {})],
];

/** Runs a step; answers its name (the JavaScriptCore runner calls this by number). */
function runStep(index: number): string {
  const [what, work] = steps[index]!;
  work();
  return what;
}

const report = (what: string, bytes: number) =>
  `${what.padEnd(92)} ${(bytes / 2 ** 20).toFixed(2).padStart(7)} MiB ${(bytes / clips).toFixed(0).padStart(6)} B/clip`;

const gc = (globalThis as { gc?: () => void }).gc;
if (env && gc) {
  const used = () => {
    gc();
    gc();
    return (
      globalThis as unknown as {
        process: { memoryUsage(): { heapUsed: number } };
      }
    ).process.memoryUsage().heapUsed;
  };
  console.log(`${clips} clips, V8 heap used:`);
  let last = used();
  for (let index = 0; index < steps.length; index++) {
    const what = runStep(index);
    const now = used();
    console.log(report(what, now - last));
    last = now;
  }
} else if (env) {
  throw new Error("run node with --expose-gc");
} else {
  Object.assign(globalThis, {
    folderStateSteps: { count: steps.length, run: runStep, report },
  });
}
