// The memory of the program's processes, read from /proc: the program and
// everything it started (the web view's processes run under bwrap).
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

/** The process and every process below it, by pid. */
export function processTree(pid: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // gone meanwhile
    }
  }
  const found: number[] = [];
  const todo = [pid];
  while (todo.length > 0) {
    const current = todo.pop()!;
    found.push(current);
    todo.push(...(children.get(current) ?? []));
  }
  return found;
}

export { programOnDisplay } from '../web/e2e/harness';

export function processName(pid: number): string {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return String(pid);
  }
}

/** Proportional set size in MiB; 0 once the process is gone. */
export function pssMiB(pid: number): number {
  return pssParts(pid).pss;
}

/**
 * Fields of the process's /proc/PID/smaps_rollup, in MiB (0 for a field it
 * lacks); all 0 once the process is gone.
 */
export function rollupMiB<Name extends string>(pid: number, names: readonly Name[]): Record<Name, number> {
  let rollup = '';
  try {
    rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  } catch {
    // gone: every field reads 0
  }
  const fields = {} as Record<Name, number>;
  for (const name of names) {
    const match = new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(rollup);
    fields[name] = match ? Number(match[1]) / 1024 : 0;
  }
  return fields;
}

/**
 * The PSS in MiB and its parts: anonymous memory (the process's own heaps)
 * and mapped files (libraries, mostly). A library's pages are shared by every
 * process that maps it, on this machine, and each is counted a share: the
 * files' part shrinks while other programs using the same libraries run
 * (another instance of the program, say), the anonymous part does not.
 */
export function pssParts(pid: number): { pss: number; anon: number; file: number } {
  const { Pss, Pss_Anon, Pss_File } = rollupMiB(pid, ['Pss', 'Pss_Anon', 'Pss_File']);
  return { pss: Pss, anon: Pss_Anon, file: Pss_File };
}

/**
 * The mappings holding most of a process's PSS, grouped by what they map
 * ("[anon]", "[heap]", a library's name), in MiB. With `keepIn`, the whole
 * smaps file is also copied there for a closer look.
 */
export function largestMappings(pid: number, keepIn?: string): string {
  const sums = new Map<string, number>();
  let name = '';
  let smaps: string;
  try {
    smaps = readFileSync(`/proc/${pid}/smaps`, 'utf8');
  } catch {
    return 'gone';
  }
  if (keepIn) writeFileSync(join(keepIn, `${processName(pid)}-${pid}-${Date.now()}.smaps`), smaps);
  for (const line of smaps.split('\n')) {
    const header = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (header) name = header[1] || '[anon]';
    const pss = /^Pss:\s+(\d+)/.exec(line);
    if (pss) sums.set(name, (sums.get(name) ?? 0) + Number(pss[1]));
  }
  return [...sums]
    .sort((a, b) => b[1] - a[1])
    .slice(0, 8)
    .map(([what, kib]) => `${what.split('/').pop()} ${(kib / 1024).toFixed(0)}`)
    .join(', ');
}
