import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createModeMachine, type FrameClock, type ModeMachine } from './mode-machine';
import type { MachineAction } from './mode-table';
import { createPlayerState, type PlayerState } from './player-state';

/** Animation frames every 16 ms on a clock the test moves. */
class TestFrames implements FrameClock {
  time = 1000;
  private next = 1;
  private pending = new Map<number, (time: number) => void>();
  request(callback: (time: number) => void): number {
    const id = this.next++;
    this.pending.set(id, callback);
    return id;
  }
  cancel(id: number): void {
    this.pending.delete(id);
  }
  now(): number {
    return this.time;
  }
  /** Runs the frames of the next `ms` milliseconds. */
  advance(ms: number): void {
    const end = this.time + ms;
    while (this.time + 16 <= end) {
      this.time += 16;
      const due = [...this.pending.values()];
      this.pending.clear();
      due.forEach((callback) => callback(this.time));
    }
    this.time = end;
  }
}

const allActions: MachineAction[] = [
  'pause',
  'rewind',
  'skipForward',
  'startFastForward',
  'stopFastForward',
  'renameFromPlayer',
  'sendToEditor',
  'rejectFromPlayer',
  'sortIntoDestination',
  'createDestinationFromPlayer',
];

let state: PlayerState;
let frames: TestFrames;
let ran: string[];
let display: string;
let machine: ModeMachine;
let root: HTMLElement;
let actionsBox: HTMLElement;
let nameBox: HTMLInputElement;

function key(
  type: 'keydown' | 'keyup',
  name: string,
  options: KeyboardEventInit = {},
  target: Element = document.body,
) {
  const event = new KeyboardEvent(type, { key: name, bubbles: true, cancelable: true, ...options });
  target.dispatchEvent(event);
  return event;
}
const press = (name: string, options: KeyboardEventInit = {}, target?: Element) =>
  key('keydown', name, options, target);
const release = (name: string, target?: Element) => key('keyup', name, {}, target);

beforeEach(() => {
  state = createPlayerState();
  frames = new TestFrames();
  ran = [];
  display = 'keys';
  document.body.innerHTML =
    '<div id="root" role="dialog" aria-modal="true"></div><div id="actions" role="dialog"><input id="name" /></div>';
  root = document.getElementById('root')!;
  actionsBox = document.getElementById('actions')!;
  nameBox = document.getElementById('name') as HTMLInputElement;
  const actions = Object.fromEntries(allActions.map((a) => [a, () => void ran.push(a)])) as Record<
    MachineAction,
    () => void
  >;
  machine = createModeMachine({
    state,
    displaySetting: () => display,
    destinationKeys: () => ['/Keep', '/Best'],
    actions,
    releasePlayback: () => ran.push('releasePlayback'),
    focusNameBox: () => ran.push('focusNameBox'),
    scope: { root: () => root, actions: () => actionsBox, nameBox: () => nameBox },
    frames,
  });
  window.addEventListener('keydown', machine.onListKeyDown, true);
  window.addEventListener('keydown', machine.onKeyDown);
  window.addEventListener('keyup', machine.onKeyUp);
});

afterEach(() => {
  window.removeEventListener('keydown', machine.onListKeyDown, true);
  window.removeEventListener('keydown', machine.onKeyDown);
  window.removeEventListener('keyup', machine.onKeyUp);
});

describe('press and hold in the keys display', () => {
  beforeEach(() => {
    press('ArrowDown');
    release('ArrowDown');
    ran = [];
  });

  it('rejects once after an 800 ms hold and returns to normal mode', () => {
    expect(state.playerMode).toBe('down');
    press('ArrowDown');
    frames.advance(400);
    expect(state.holdProgress.down).toBeCloseTo(0.5, 1);
    press('ArrowDown', { repeat: true });
    frames.advance(440);
    expect(ran).toEqual(['rejectFromPlayer']);
    expect(state.playerMode).toBe('normal');
    expect(state.holdProgress.down).toBe(0);
    // Holding on (repeats) does nothing more.
    press('ArrowDown', { repeat: true });
    frames.advance(1000);
    release('ArrowDown');
    expect(ran).toEqual(['rejectFromPlayer']);
  });

  it('does nothing when the key comes up at 600 ms, and the bar empties', () => {
    press('ArrowDown');
    frames.advance(600);
    expect(state.holdProgress.down).toBeGreaterThan(0.7);
    release('ArrowDown');
    expect(state.holdProgress.down).toBe(0);
    frames.advance(1000);
    expect(ran).toEqual([]);
    expect(state.playerMode).toBe('down');
  });

  it('still triggers on the next frame when the key comes up after the bar filled', () => {
    press('ArrowDown');
    frames.advance(808);
    expect(state.holdProgress.down).toBe(1);
    release('ArrowDown');
    frames.advance(16);
    expect(ran).toEqual(['rejectFromPlayer']);
  });

  it('is cancelled by a mode change and by the window losing focus', () => {
    press('ArrowUp'); // down → normal
    press('ArrowUp'); // normal → up
    press('ArrowRight'); // the send-to-editor hold
    frames.advance(300);
    press('ArrowUp'); // up → folders
    expect(state.playerMode).toBe('folders');
    expect(state.holdProgress.right).toBe(0);
    frames.advance(1000);
    expect(ran).not.toContain('sendToEditor');

    press('ArrowDown'); // folders → up
    press('ArrowRight');
    frames.advance(300);
    machine.onBlur();
    frames.advance(1000);
    expect(ran).not.toContain('sendToEditor');
    expect(ran).toContain('releasePlayback');
  });

  it('clicks run the press, the hold at once and the modes', () => {
    machine.runHintAction('down');
    expect(ran).toEqual(['rejectFromPlayer']);
    expect(state.playerMode).toBe('normal');
  });
});

describe('arrows in normal mode', () => {
  it('fast forwards while Right is held and stops at key-up, even after the mode changed', () => {
    press('ArrowRight');
    press('ArrowRight', { repeat: true });
    press('ArrowUp');
    release('ArrowRight');
    expect(ran).toEqual(['startFastForward', 'pause', 'stopFastForward']);
    expect(state.pendingReleases).toEqual([]);
  });

  it('skips with Shift+Right and rewinds with Left', () => {
    press('ArrowRight', { shiftKey: true });
    press('ArrowLeft');
    expect(ran).toEqual(['skipForward', 'rewind']);
  });

  it('ignores Up and Down while a move runs, not Left and Right', () => {
    state.playerBusy = true;
    press('ArrowDown');
    press('ArrowLeft');
    expect(ran).toEqual(['rewind']);
    expect(state.playerMode).toBe('normal');
  });

  it('stops the default action of the arrows', () => {
    expect(press('ArrowLeft').defaultPrevented).toBe(true);
    expect(press('a').defaultPrevented).toBe(false);
  });
});

describe('the list display', () => {
  beforeEach(() => {
    display = 'list';
  });

  it('rejects with Down then Enter, and nothing else sees those keys', () => {
    const later = vi.fn();
    window.addEventListener('keydown', later, true);
    press('ArrowDown');
    expect(state.actionSelection).toBe(3);
    const enter = press('Enter');
    window.removeEventListener('keydown', later, true);
    expect(enter.defaultPrevented).toBe(true);
    expect(later).toHaveBeenCalledTimes(1); // only the Down of normal mode got through
    expect(ran).toEqual(['pause', 'rejectFromPlayer']);
    expect(state.playerMode).toBe('normal');
  });

  it('sorts with Up, Enter ("Sort"), Enter ("Move to /Keep")', () => {
    press('ArrowUp');
    press('Enter');
    expect(state.playerMode).toBe('folders');
    press('Enter');
    expect(ran).toEqual(['pause', 'sortIntoDestination']);
    expect(state.folderCursor).toBe(0);
  });

  it('wraps the selection, ignores repeats and steps back with Left', () => {
    press('ArrowUp');
    press('ArrowUp');
    expect(state.actionSelection).toBe(3);
    press('ArrowDown', { repeat: true });
    expect(state.actionSelection).toBe(3);
    press('ArrowDown');
    expect(state.actionSelection).toBe(0);
    press('Enter'); // "Sort"
    expect(state.playerMode).toBe('folders');
    press('ArrowLeft');
    expect(state.playerMode).toBe('up');
    press('ArrowLeft');
    expect(state.playerMode).toBe('normal');
    expect(ran).toEqual(['pause', 'pause']);
  });

  it('runs nothing while a move runs, but still steps back', () => {
    press('ArrowDown');
    state.playerBusy = true;
    press('Enter');
    press('ArrowUp');
    expect(state.actionSelection).toBe(3);
    press('ArrowLeft');
    expect(state.playerMode).toBe('normal');
    expect(ran).toEqual(['pause', 'pause']);
  });
});

describe('the new-folder name box', () => {
  function enterNewFolder() {
    press('ArrowUp');
    press('ArrowUp');
    press('ArrowLeft'); // cursor -1
    press('ArrowUp'); // newFolder
    expect(state.playerMode).toBe('newFolder');
    nameBox.focus();
  }

  it('empties and focuses the box on entry; Up creates and Down goes back in the keys display', () => {
    state.createFolderName = 'old';
    enterNewFolder();
    expect(state.createFolderName).toBe('');
    expect(ran).toContain('focusNameBox');
    press('ArrowUp', {}, nameBox);
    expect(ran.at(-1)).toBe('createDestinationFromPlayer');
    expect(document.activeElement).not.toBe(nameBox);
    nameBox.focus();
    press('ArrowDown', {}, nameBox);
    expect(state.playerMode).toBe('folders');
    expect(state.folderCursor).toBe(-1);
  });

  it('returns to normal mode on Escape outside the box, before anything else sees the key', () => {
    enterNewFolder();
    nameBox.blur();
    const later = vi.fn();
    document.addEventListener('keydown', later);
    const escape = press('Escape');
    document.removeEventListener('keydown', later);
    expect(state.playerMode).toBe('normal');
    expect(ran.at(-1)).toBe('pause');
    expect(escape.defaultPrevented).toBe(true);
    expect(later).not.toHaveBeenCalled();
    expect(press('Escape').defaultPrevented).toBe(false);
  });

  it('leaves letters and Enter to the box; Escape only leaves the box', () => {
    enterNewFolder();
    ran = [];
    expect(press('k', {}, nameBox).defaultPrevented).toBe(false);
    press('Enter', {}, nameBox);
    press(' ', {}, nameBox);
    press('Escape', {}, nameBox);
    expect(document.activeElement).not.toBe(nameBox);
    expect(state.playerMode).toBe('newFolder');
    expect(ran).toEqual([]);
  });

  it('in the list display, Up and Down from the box move the selection', () => {
    display = 'list';
    press('ArrowUp'); // up
    press('Enter'); // Sort → folders
    press('ArrowUp'); // select "New folder…"
    press('Enter');
    expect(state.playerMode).toBe('newFolder');
    nameBox.focus();
    press('ArrowDown', {}, nameBox);
    expect(document.activeElement).not.toBe(nameBox);
    expect(state.actionSelection).toBe(0);
    press('Enter');
    expect(ran.at(-1)).toBe('createDestinationFromPlayer');
  });
});

describe('keys that belong to another dialog or field', () => {
  /** The player in "down" mode in the given display, nothing run yet. */
  function downModeIn(which: string) {
    display = which;
    press('ArrowDown');
    expect(state.playerMode).toBe('down');
    ran = [];
  }

  it.each(['keys', 'list'])('never reach the machine (%s display)', (which) => {
    downModeIn(which);
    // The rename dialog, open over the player, with its text field.
    document.body.insertAdjacentHTML(
      'beforeend',
      '<div role="dialog" aria-modal="true" id="rename"><input id="field" /><button id="ok">Rename</button></div>',
    );
    const field = document.getElementById('field')!;
    const ok = document.getElementById('ok')!;
    for (const target of [field, ok, document.body]) {
      for (const name of ['ArrowDown', 'ArrowUp', 'Enter', ' ', 'ArrowRight']) {
        const event = press(name, {}, target);
        expect(event.defaultPrevented).toBe(false);
      }
    }
    frames.advance(2000);
    expect(ran).toEqual([]);
    expect(state.playerMode).toBe('down');
    document.getElementById('rename')!.remove();
    // A plain text field elsewhere on the page.
    document.body.insertAdjacentHTML('beforeend', '<input id="search" />');
    press('ArrowUp', {}, document.getElementById('search')!);
    expect(state.playerMode).toBe('down');
  });

  it.each(['keys', 'list'])(
    'leaves Enter, Space and Escape on a notification to it (%s display)',
    (which) => {
      downModeIn(which);
      // The keyboard went to the notifications (Alt+T, Tab) and stands on Undo.
      document.body.insertAdjacentHTML(
        'beforeend',
        '<ol data-sonner-toaster><li data-sonner-toast><button id="undo">Undo</button></li></ol>',
      );
      const undo = document.getElementById('undo')!;
      for (const name of ['Enter', ' ', 'Escape']) {
        expect(press(name, {}, undo).defaultPrevented).toBe(false);
        expect(release(name, undo).defaultPrevented).toBe(false);
      }
      frames.advance(2000);
      expect(ran).toEqual([]);
      expect(state.playerMode).toBe('down');
      undo.closest('ol')!.remove();
    },
  );

  it('an open menu takes the arrows', () => {
    document.body.insertAdjacentHTML(
      'beforeend',
      '<div role="menu"><div role="menuitem" tabindex="-1">Loop</div></div>',
    );
    press('ArrowDown');
    expect(state.playerMode).toBe('normal');
  });
});
