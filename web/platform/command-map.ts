// Every command the page may call, with the shape of its arguments and of its
// answer. The real transport, the fake bridge and the typed clients all obey
// this one map, so a call or a test stub of the wrong shape does not compile.
// Each client file declares the commands of its plug-in; this file joins them.
import type { AppCommands } from './app';
import type { ClipboardCommands } from './clipboard';
import type { OwnCommands } from './commands';
import type { DialogCommands } from './dialog';
import type { DragCommands } from './drag';
import type { FsCommands } from './fs';
import type { HttpCommands } from './http';
import type { OpenerCommands } from './opener';
import type { PathCommands } from './path';
import type { MpvCommands } from './player';
import type { ResourceCommands } from './resources';
import type { StoreCommands } from './store';
import type { WindowCommands } from './window';

/** One command: its arguments (as sent, JSON) and its answer (as received). */
export interface CommandShape {
  args: object;
  answer: unknown;
}

export interface CommandMap
  extends
    OwnCommands,
    AppCommands,
    ClipboardCommands,
    DialogCommands,
    DragCommands,
    FsCommands,
    HttpCommands,
    OpenerCommands,
    PathCommands,
    MpvCommands,
    ResourceCommands,
    StoreCommands,
    WindowCommands {}

export type CommandName = keyof CommandMap & string;
export type CommandArgs<C extends CommandName> = CommandMap[C]['args'];
export type CommandAnswer<C extends CommandName> = CommandMap[C]['answer'];

/** The arguments' place in a call: optional when the command takes none that are required. */
export type ArgsParameter<C extends CommandName> =
  Record<string, never> extends CommandArgs<C> ? [args?: CommandArgs<C>] : [args: CommandArgs<C>];

// Every entry must have the shape of a command.
type AssertShapes<T extends { [K in keyof T]: CommandShape }> = T;
export type CheckedCommandMap = AssertShapes<CommandMap>;
