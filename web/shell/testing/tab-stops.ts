// What assistive technology is told about the places the Tab key reaches.
import { queryAllByRole } from '@testing-library/svelte';

const candidates = 'a[href], button, input, select, textarea, [tabindex]';

const implicitRoles: Record<string, string> = {
  A: 'link',
  BUTTON: 'button',
  SELECT: 'combobox',
  TEXTAREA: 'textbox',
};

function roleOf(el: HTMLElement): string | null {
  const explicit = el.getAttribute('role');
  if (explicit) return explicit.split(/\s+/)[0] ?? null;
  if (el instanceof HTMLInputElement) {
    if (el.type === 'range') return 'slider';
    if (el.type === 'checkbox' || el.type === 'radio') return el.type;
    if (el.type === 'button' || el.type === 'submit') return 'button';
    return el.type === 'number' ? 'spinbutton' : 'textbox';
  }
  return implicitRoles[el.tagName] ?? null;
}

function reachable(el: HTMLElement): boolean {
  if (el.tabIndex < 0 || el.closest('[inert], [aria-hidden="true"]')) return false;
  return !(el as HTMLButtonElement).disabled;
}

/**
 * The elements under `root` that the Tab key stops at and that have no role
 * or no accessible name, each described by its outer HTML.
 */
export function unnamedTabStops(root: HTMLElement = document.body): string[] {
  const unnamed: string[] = [];
  for (const el of root.querySelectorAll<HTMLElement>(candidates)) {
    if (!reachable(el)) continue;
    const role = roleOf(el);
    const named =
      role !== null &&
      queryAllByRole(el.parentElement ?? root, role, {
        hidden: true,
        name: (name, element) => element === el && name.trim() !== '',
      }).length === 1;
    if (!named) unnamed.push(el.outerHTML.slice(0, 160));
  }
  return unnamed;
}

/**
 * jsdom lays nothing out, so a popover's placement hides it as if its trigger
 * were out of view: show every open one, as the web view does, for queries by
 * accessible name.
 */
export function showPopovers(): void {
  for (const wrapper of document.querySelectorAll<HTMLElement>('[data-bits-floating-content-wrapper]')) {
    wrapper.style.visibility = 'visible';
  }
}
