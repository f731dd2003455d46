// Files in memory behind the fake bridge, for page tests of code that uses
// the file-access client: appends create, a plain rename replaces, a missing
// parent or a read-only folder fails the way the real plug-in does. Paths are
// taken as the system takes them: repeated and trailing slashes don't count,
// and a folder link leads to its target.
import { base64ToBytes, bytesToBase64 } from '../platform/base64';
import type { CommandAnswer, CommandArgs, CommandName } from '../platform/command-map';
import type { FakeBridge } from '../platform/fake';
import { packDirListing, type DirListing, type FileInfo } from '../platform/fs';

const fsError = (text: string, errno: number) => new Error(`${text} (os error ${errno})`);
const notFound = () => fsError('No such file or directory', 2);

function parentOf(path: string): string {
  const cut = path.lastIndexOf('/');
  return cut <= 0 ? '/' : path.slice(0, cut);
}

/**
 * One inode per path for the whole test run: the page remembers which folder
 * a path led to, and a path must not lead to another folder in the next test.
 */
const inodes = new Map<string, number>();

interface OpenFile {
  path: string;
  position: number;
}

export class MemoryFs {
  readonly files = new Map<string, Uint8Array>();
  readonly dirs = new Set<string>(['/']);
  /** Folder links: the link's path, and the folder it leads to. */
  readonly links = new Map<string, string>();
  /** Folders where creating, replacing or appending to files fails with EACCES. */
  readonly readOnly = new Set<string>();
  /** Upper bound of the bytes one read answers (to imitate short reads). */
  maxReadBytes = Infinity;
  private readonly failures: { op: string; error: Error; path?: string }[] = [];
  private readonly gates: { op: string; path?: string; opened: Promise<void> }[] = [];
  private readonly handles = new Map<number, OpenFile>();
  private nextRid = 1;

  constructor(bridge: FakeBridge) {
    const on = <C extends CommandName>(cmd: C, body: (args: CommandArgs<C>) => CommandAnswer<C>) => {
      const op = cmd.slice(cmd.indexOf('|') + 1);
      bridge.handle(cmd, (args) => this.run(op, args, body));
    };
    on('plugin:fs|exists', (a) => this.files.has(a.path) || this.dirs.has(a.path));
    on('plugin:fs|read_text_file', (a) => new TextDecoder().decode(this.readWhole(a.path)));
    on('plugin:fs|write_text_file', (a) => this.write(a.path, a.data, a.append));
    on('plugin:fs|write_file', (a) => this.writeBytes(a.path, base64ToBytes(a.data)));
    on('plugin:fs|read_dir', (a) => this.readDir(a.path));
    on('plugin:fs|remove', (a) => this.remove(a.path));
    on('plugin:fs|stat', (a) => this.stat(a.path));
    on('plugin:fs|rename', (a) => this.rename(a.oldPath, a.newPath, a.noReplace));
    on('plugin:fs|mkdir', (a) => this.mkdir(a.path, a.recursive));
    on('plugin:fs|open', (a) => this.open(a.path));
    on('plugin:fs|seek', (a) => this.seek(a.rid, a.offset, a.whence));
    on('plugin:fs|read', (a) => this.read(a.rid, a.len));
    on('plugin:resources|close', (a) => this.close(a.rid));
  }

  /** Makes `path` a link to the folder `target`. */
  addLink(path: string, target: string): this {
    this.addDir(parentOf(path));
    this.links.set(path, target);
    return this;
  }

  /** The path the system would reach: slashes tidied, links followed. */
  resolve(given: string): string {
    let path = given.replace(/\/{2,}/g, '/');
    if (path.length > 1) path = path.replace(/\/$/, '');
    for (let hops = 0; hops < 40; hops++) {
      const link = [...this.links.keys()].find((l) => path === l || path.startsWith(`${l}/`));
      if (!link) break;
      path = this.links.get(link)! + path.slice(link.length);
    }
    return path;
  }

  /** Creates a folder and its parents. */
  addDir(path: string): this {
    for (let p = path; p !== '/' && !this.dirs.has(p); p = parentOf(p)) this.dirs.add(p);
    return this;
  }

  /** Puts a file (and its parents) in place. */
  setFile(path: string, content: string | Uint8Array): this {
    this.addDir(parentOf(path));
    this.files.set(path, typeof content === 'string' ? new TextEncoder().encode(content) : content);
    return this;
  }

  text(path: string): string | undefined {
    const bytes = this.files.get(path);
    return bytes && new TextDecoder().decode(bytes);
  }

  /** Paths of the files directly inside `folder`, sorted. */
  list(folder: string): string[] {
    return [...this.files.keys()].filter((p) => parentOf(p) === folder).sort();
  }

  /** The next call of `op` (on `path`, when given) fails with `message`. */
  failNext(op: string, message: string, path?: string): this {
    this.failures.push({ op, error: new Error(message), path });
    return this;
  }

  /** Holds the next call of `op` (on `path`, when given) until the returned function is called. */
  hold(op: string, path?: string): () => void {
    let open!: () => void;
    this.gates.push({ op, path, opened: new Promise<void>((resolve) => (open = resolve)) });
    return open;
  }

  private async run<A extends object, R>(op: string, args: A, body: (args: A) => R): Promise<R> {
    const named = args as { path?: unknown; newPath?: unknown };
    const matches = (f: { op: string; path?: string }) =>
      f.op === op && (f.path === undefined || f.path === named.path || f.path === named.newPath);
    const gate = this.gates.findIndex(matches);
    if (gate >= 0) await this.gates.splice(gate, 1)[0]!.opened;
    const failure = this.failures.findIndex(matches);
    if (failure >= 0) throw this.failures.splice(failure, 1)[0]!.error;
    const resolved: Record<string, unknown> = { ...(args as Record<string, unknown>) };
    for (const key of ['path', 'oldPath', 'newPath']) {
      const value = resolved[key];
      if (typeof value === 'string') resolved[key] = this.resolve(value);
    }
    return body(resolved as A);
  }

  private readWhole(path: string): Uint8Array {
    if (this.dirs.has(path)) throw fsError('Is a directory', 21);
    const bytes = this.files.get(path);
    if (!bytes) throw notFound();
    return bytes;
  }

  private checkWritable(path: string): void {
    const parent = parentOf(path);
    if (!this.dirs.has(parent)) throw notFound();
    if (this.dirs.has(path)) throw fsError('Is a directory', 21);
    if (this.readOnly.has(parent)) throw fsError('Permission denied', 13);
  }

  private write(path: string, data: string, append: boolean): null {
    this.checkWritable(path);
    const bytes = new TextEncoder().encode(data);
    const old = append ? (this.files.get(path) ?? new Uint8Array()) : new Uint8Array();
    const joined = new Uint8Array(old.length + bytes.length);
    joined.set(old);
    joined.set(bytes, old.length);
    this.files.set(path, joined);
    return null;
  }

  private writeBytes(path: string, bytes: Uint8Array): null {
    this.checkWritable(path);
    this.files.set(path, bytes);
    return null;
  }

  private remove(path: string): null {
    if (this.readOnly.has(parentOf(path))) throw fsError('Permission denied', 13);
    if (this.files.delete(path)) return null;
    if (!this.dirs.has(path)) throw notFound();
    if ([...this.files.keys(), ...this.dirs].some((p) => p !== path && parentOf(p) === path)) {
      throw fsError('Directory not empty', 39);
    }
    this.dirs.delete(path);
    return null;
  }

  private readDir(given: string): DirListing {
    const path = given.length > 1 ? given.replace(/\/+$/, '') : given;
    if (!this.dirs.has(path)) throw notFound();
    const inside = (p: string) => p !== path && parentOf(p) === path;
    const name = (p: string) => p.slice(p.lastIndexOf('/') + 1);
    return packDirListing([
      ...[...this.dirs]
        .filter(inside)
        .map((p) => ({ name: name(p), isFile: false, isDirectory: true, isSymlink: false })),
      ...[...this.files.keys()]
        .filter(inside)
        .map((p) => ({ name: name(p), isFile: true, isDirectory: false, isSymlink: false })),
    ]);
  }

  private stat(path: string): FileInfo {
    const isDirectory = this.dirs.has(path);
    const bytes = this.files.get(path);
    if (!isDirectory && !bytes) throw notFound();
    return {
      isFile: !isDirectory,
      isDirectory,
      isSymlink: false,
      size: bytes?.length ?? 4096,
      mtime: null,
      birthtime: null,
      readonly: this.readOnly.has(parentOf(path)),
      dev: 1,
      ino: this.inodeOf(path),
    };
  }

  private inodeOf(path: string): number {
    let inode = inodes.get(path);
    if (inode === undefined) inodes.set(path, (inode = inodes.size + 2));
    return inode;
  }

  private rename(oldPath: string, newPath: string, noReplace: boolean): null {
    const bytes = this.files.get(oldPath);
    if (!bytes) throw notFound();
    this.checkWritable(newPath);
    if (this.readOnly.has(parentOf(oldPath))) throw fsError('Permission denied', 13);
    if (noReplace && this.files.has(newPath)) throw fsError('File exists', 17);
    this.files.delete(oldPath);
    this.files.set(newPath, bytes);
    return null;
  }

  private mkdir(path: string, recursive: boolean): null {
    if (this.dirs.has(path) && !recursive) throw fsError('File exists', 17);
    if (!recursive && !this.dirs.has(parentOf(path))) throw notFound();
    this.addDir(path);
    return null;
  }

  private open(path: string): number {
    this.readWhole(path);
    const rid = this.nextRid++;
    this.handles.set(rid, { path, position: 0 });
    return rid;
  }

  private handle(rid: number): OpenFile {
    const handle = this.handles.get(rid);
    if (!handle) throw new Error(`no resource ${rid}`);
    return handle;
  }

  private seek(rid: number, offset: number, whence: number): number {
    const handle = this.handle(rid);
    const size = this.readWhole(handle.path).length;
    const base = whence === 0 ? 0 : whence === 1 ? handle.position : size;
    handle.position = base + offset;
    return handle.position;
  }

  private read(rid: number, len: number): { data: string } {
    const handle = this.handle(rid);
    const bytes = this.readWhole(handle.path);
    const count = Math.max(0, Math.min(len, this.maxReadBytes, bytes.length - handle.position));
    const chunk = bytes.subarray(handle.position, handle.position + count);
    handle.position += count;
    return { data: bytesToBase64(chunk) };
  }

  private close(rid: number): null {
    this.handle(rid);
    this.handles.delete(rid);
    return null;
  }

  /** Handles still open. */
  openHandles(): number {
    return this.handles.size;
  }
}
