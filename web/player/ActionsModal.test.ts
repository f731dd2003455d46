// The "Actions" modal's two displays, drawn from the mode machine's state.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/svelte';
import { flushSync, tick } from 'svelte';
import '../shell/testing/dom-shims';
import ActionsModalProbe from './ActionsModalProbe.test-fixture.svelte';
import type { ModeMachine } from './mode-machine';
import type { PlayerState } from './player-state';

// jsdom has no Web Animations; the modal's slides finish at once here.
Element.prototype.animate ??= function () {
  const animation = {
    onfinish: null as null | (() => void),
    cancel: () => undefined,
    finished: Promise.resolve(),
  };
  queueMicrotask(() => animation.onfinish?.());
  return animation as unknown as Animation;
};

Element.prototype.scrollIntoView ??= () => undefined;

// The first render compiles the dialog's parts, slow on a loaded machine.
vi.setConfig({ testTimeout: 30_000 });

afterEach(() => cleanup());

function mount(display: 'keys' | 'list', keys: string[] = ['/Keep', 'file:///mnt/archive']) {
  const ran: string[] = [];
  let player!: PlayerState;
  let machine!: ModeMachine;
  render(ActionsModalProbe, {
    display,
    keys,
    ran,
    expose: (p: PlayerState, m: ModeMachine) => {
      player = p;
      machine = m;
    },
  });
  const enter = async (...steps: (() => void)[]) => {
    for (const step of steps) step();
    flushSync();
    await tick();
  };
  return { ran, player, machine, enter };
}

const dialog = () => document.querySelector<HTMLElement>('[data-player-actions]');
const texts = (selector: string) =>
  [...document.querySelectorAll(selector)].map((e) => e.textContent?.trim());

describe('the modal', () => {
  it('shows only outside normal mode, with a cover over the video that keeps clicks away', async () => {
    const { machine, enter } = mount('list');
    expect(dialog()).toBeNull();
    expect(document.querySelector('[data-actions-cover]')).toBeNull();
    await enter(() => machine.pressDirection('down'));
    expect(dialog()?.textContent).toContain('Actions');
    const cover = document.querySelector('[data-actions-cover]')!;
    let reached = false;
    cover.parentElement!.addEventListener('click', () => (reached = true));
    await fireEvent.click(cover);
    expect(reached).toBe(false);
  });

  it('returns to normal mode from its close button', async () => {
    const { player, machine, ran, enter } = mount('keys');
    await enter(() => machine.pressDirection('up'));
    await fireEvent.click(dialog()!.querySelector('[aria-label="Close"]')!);
    expect(player.playerMode).toBe('normal');
    expect(ran).toEqual(['pause', 'pause']);
  });
});

describe('the list display', () => {
  it('marks the selection, which "Reject" starts as in down mode, and runs an item on a mouse click', async () => {
    const { player, machine, ran, enter } = mount('list');
    await enter(() => machine.pressDirection('down'));
    expect(texts('[data-item]')).toEqual(['Sort', 'Rename', 'Send to Editor', 'Reject']);
    expect(document.querySelector('[aria-selected="true"]')?.getAttribute('data-item')).toBe('reject');
    expect(texts('[data-action-list] > div:last-child span')).toEqual(['back', 'select']);
    const rename = document.querySelector<HTMLElement>('[data-item="rename"]')!;
    // A list appearing under a resting pointer is reported as a move without movement.
    await fireEvent.mouseMove(rename, { movementX: 0, movementY: 0 });
    expect(player.actionSelection).toBe(3);
    await fireEvent.mouseMove(rename, { movementX: 2, movementY: 1 });
    expect(player.actionSelection).toBe(1);
    await fireEvent.click(rename, { detail: 1 });
    expect(ran).toEqual(['pause', 'renameFromPlayer']);
    expect(player.playerMode).toBe('normal');
  });

  it('ignores clicks made by the keyboard and clicks while a move runs', async () => {
    const { player, machine, ran, enter } = mount('list');
    await enter(() => machine.pressDirection('down'));
    await fireEvent.click(document.querySelector('[data-item="reject"]')!, { detail: 0 });
    player.playerBusy = true;
    await fireEvent.click(document.querySelector('[data-item="reject"]')!, { detail: 1 });
    expect(ran).toEqual(['pause']);
  });

  it('offers the destinations as the user reads them, and the name box first in newFolder mode', async () => {
    const { machine, enter } = mount('list');
    await enter(
      () => machine.pressDirection('up'),
      () => machine.pressDirection('up'),
    );
    expect(texts('[data-item]')).toEqual(['Move to /Keep', 'Move to /mnt/archive', 'New folder…']);
    await enter(() => machine.setPlayerMode('newFolder'));
    const box = document.querySelector<HTMLInputElement>('[data-player-name-box]')!;
    expect(box.placeholder).toBe('Folder name');
    expect(texts('[data-item]')).toEqual(['Create']);
  });
});

describe('the list display in a window that changes size', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('brings the selected item back into view when the list is resized', async () => {
    // The observers the list starts, called by hand as a window resize would.
    const resized: (() => void)[] = [];
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(private readonly callback: () => void) {}
        observe() {
          resized.push(this.callback);
        }
        unobserve() {}
        disconnect() {}
      },
    );
    const shown: (string | undefined)[] = [];
    const scroll = vi.spyOn(Element.prototype, 'scrollIntoView').mockImplementation(function (this: Element) {
      shown.push(this.getAttribute('data-item') ?? undefined);
    });
    try {
      const keys = Array.from({ length: 14 }, (_, i) => `/Dest${i}`);
      const { machine, player, enter } = mount('list', keys);
      await enter(
        () => machine.pressDirection('up'),
        () => machine.pressDirection('up'),
      );
      await enter(() => (player.actionSelection = 12));
      const selected = document.querySelector('[aria-selected="true"]');
      expect(selected?.textContent?.trim()).toBe('Move to /Dest12');
      expect(resized.length).toBeGreaterThan(0);
      shown.length = 0;
      for (const callback of resized) callback();
      expect(shown).toEqual([selected?.getAttribute('data-item')]);
    } finally {
      scroll.mockRestore();
    }
  });
});

describe('the keys display', () => {
  it('puts one button per hint, with its title, accessible label and hold bar', async () => {
    const { player, machine, ran, enter } = mount('keys');
    await enter(() => machine.pressDirection('down'));
    const buttons = [...document.querySelectorAll<HTMLButtonElement>('[data-direction]')];
    expect(buttons.map((b) => [b.dataset.direction, b.title, b.getAttribute('aria-label')])).toEqual([
      ['up', 'Back · up arrow key', 'Back (up arrow key)'],
      ['down', 'Reject · down arrow key', 'Reject (down arrow key)'],
    ]);
    player.holdProgress.down = 0.5;
    flushSync();
    expect(buttons[1]!.querySelector<HTMLElement>('[data-hold-bar]')!.style.width).toBe('50%');
    expect(buttons[0]!.querySelector('[data-hold-bar]')).toBeNull();
    await fireEvent.click(buttons[1]!);
    expect(ran).toEqual(['pause', 'rejectFromPlayer']);
    expect(player.playerMode).toBe('normal');
  });

  it.each([
    [[], 0, 'No folders', '0 of 0'],
    [['/Keep', '/Best'], 1, '/Best', '2 of 2'],
    [['/Keep'], -1, 'Create folder', 'New folder'],
  ])('shows the folders card for %j at %i', async (keys, cursor, name, count) => {
    const { player, machine, enter } = mount('keys', keys);
    await enter(
      () => machine.pressDirection('up'),
      () => machine.pressDirection('up'),
      () => (player.folderCursor = cursor),
    );
    expect(texts('[data-cursor-name]')).toEqual([name]);
    expect(texts('[data-cursor-count]')).toEqual([count]);
    expect(dialog()?.textContent).toContain('Move to folder');
  });

  it('creates from the name box with Enter', async () => {
    const { machine, ran, enter } = mount('keys');
    await enter(
      () => machine.setPlayerMode('up'),
      () => machine.setPlayerMode('folders'),
      () => machine.setPlayerMode('newFolder'),
    );
    const box = document.querySelector<HTMLInputElement>('[data-player-name-box]')!;
    await fireEvent.keyDown(box, { key: 'Enter' });
    expect(ran).toEqual(['create from box']);
  });
});
