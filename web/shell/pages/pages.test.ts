// The settings dialog's pages with the fake bridge: what they show and write.
import { afterEach, describe, expect, it, onTestFinished } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/svelte';
import '../testing/dom-shims';
import { bytesToBase64 } from '../../platform/base64';
import { fakeStoreFile, installFakeBridge } from '../../platform/fake';
import { appSettings } from '../settings/settings.svelte';
import AboutPage from './AboutPage.svelte';
import SettingsPage from './SettingsPage.svelte';

const fake = installFakeBridge();
const file = fakeStoreFile(fake);
fake.handle('plugin:app|version', () => '0.1.1');

afterEach(() => cleanup());

const settled = () => new Promise((resolve) => setTimeout(resolve, 10));

describe('SettingsPage', () => {
  it('dims the fast-forward volume row while adaptive volume is off, keeping the slider value', async () => {
    render(SettingsPage);
    const row = document.querySelector('[data-row="Volume on fast forward"]') as HTMLElement;
    expect(row.getAttribute('aria-disabled')).toBe('false');
    expect(row.textContent).toContain('25%');
    await fireEvent.click(screen.getByRole('switch', { name: 'Adaptive volume' }));
    await settled();
    expect(appSettings.adaptiveVolume).toBe(false);
    expect(file.adaptiveVolume).toBe(false);
    expect(row.getAttribute('aria-disabled')).toBe('true');
    expect(row.className).toContain('pointer-events-none');
    expect(row.textContent).toContain('25%');
    await fireEvent.click(screen.getByRole('switch', { name: 'Adaptive volume' }));
    await settled();
    expect(row.getAttribute('aria-disabled')).toBe('false');
  });

  it.each([
    [250, 'ArrowLeft', 95],
    [7, 'ArrowRight', 10],
  ])(
    'shows a stored fast-forward volume of %i off the slider grid and writes only a move (%s: %i)',
    async (stored, key, moved) => {
      appSettings.adaptiveVolume = true;
      appSettings.volumeOnFastForward = stored;
      onTestFinished(() => void (appSettings.volumeOnFastForward = 25));
      const before = fake.callsTo('plugin:store|set').length;
      render(SettingsPage);
      await settled();
      const writes = () => fake.callsTo('plugin:store|set').slice(before);
      expect(writes()).toEqual([]);
      expect(appSettings.volumeOnFastForward).toBe(stored);
      const row = document.querySelector('[data-row="Volume on fast forward"]') as HTMLElement;
      expect(row.textContent).toContain(`${stored}%`);

      await fireEvent.keyDown(screen.getByRole('slider', { name: 'Volume on fast forward' }), { key });
      await settled();
      expect(writes().map((call) => call.args.value)).toEqual([moved]);
      expect(row.textContent).toContain(`${moved}%`);
    },
  );

  it('writes the fast-forward volume at every step of the slider', async () => {
    render(SettingsPage);
    const thumb = screen.getByRole('slider', { name: 'Volume on fast forward' });
    const before = fake.callsTo('plugin:store|set').length;
    for (let i = 0; i < 3; i++) await fireEvent.keyDown(thumb, { key: 'ArrowRight' });
    await settled();
    const written = fake
      .callsTo('plugin:store|set')
      .slice(before)
      .map((call) => call.args.value);
    expect(written).toEqual([30, 35, 40]);
    expect(
      (document.querySelector('[data-row="Volume on fast forward"]') as HTMLElement).textContent,
    ).toContain('40%');
  });

  it('commits a skip amount of at least 1 only, on change', async () => {
    render(SettingsPage);
    const field = screen.getByRole('spinbutton', { name: 'Skip amount' }) as HTMLInputElement;
    for (const [text, stored] of [
      ['0', 10],
      ['', 10],
      ['2.5', 2.5],
      ['-1', 2.5],
    ] as const) {
      field.value = text;
      await fireEvent.change(field);
      await settled();
      expect(appSettings.skipAmount).toBe(stored);
      expect(field.value).toBe(String(stored));
    }
    expect(file.skipAmount).toBe(2.5);
  });

  it('shows "%" for percentage without changing the skip amount', async () => {
    render(SettingsPage);
    const row = document.querySelector('[data-row="Skip"]') as HTMLElement;
    expect(row.textContent).toContain('seconds');
    await fireEvent.click(screen.getByText('Percentage'));
    await settled();
    expect(appSettings.skipMode).toBe('percentage');
    expect(row.textContent).not.toContain('seconds');
    expect(row.textContent).toContain('%');
    expect(appSettings.skipAmount).toBe(2.5);
  });

  it('names each radio pair after its row, and each choice after its label', async () => {
    render(SettingsPage);
    for (const [row, choices] of [
      ['Skip', ['Time', 'Percentage']],
      ['Action behaviour', ['Press', 'Hold']],
    ] as const) {
      const group = screen.getByRole('radiogroup', { name: row });
      expect(within(group).getAllByRole('radio')).toHaveLength(2);
      for (const choice of choices) expect(within(group).getByRole('radio', { name: choice })).toBeTruthy();
    }
  });

  it("shows a stored value outside a select's items as no item chosen", async () => {
    appSettings.fastForwardSpeed = 3;
    appSettings.externalEditor = undefined;
    render(SettingsPage);
    expect(screen.getByRole('combobox', { name: 'Fast forward speed' }).textContent?.trim()).toBe('');
    expect(screen.getByRole('combobox', { name: 'Editor' }).textContent?.trim()).toBe('System default');
  });
});

describe('AboutPage', () => {
  function reply(status: number, body: string) {
    fake
      .handle('plugin:http|fetch', () => 1)
      .handle('plugin:http|fetch_send', () => ({ status, url: '', headers: [], rid: 2 }))
      .handle('plugin:http|fetch_read_body', () => bytesToBase64(new TextEncoder().encode(body)))
      .handle('plugin:http|fetch_cancel_body', () => null);
  }
  const text = () => document.body.textContent?.replace(/\s+/g, ' ') ?? '';

  it.each([
    ['"0.2.0"', 'Latest version: 0.2.0 out of date!!!!!!!!'],
    ['"0.1.1"', 'Latest version: 0.1.1'],
    ['"0.0.1"', 'Latest version: 0.0.1'],
  ])('shows the installed version from the program and the reply %s', async (body, latest) => {
    reply(200, body);
    render(AboutPage);
    await waitFor(() => expect(text()).toContain(latest));
    expect(text()).toContain('Installed verson: 0.1.1');
    if (!latest.includes('out of date')) expect(text()).not.toContain('out of date');
  });

  it('shows the installed version as unknown when the program cannot tell it', async () => {
    reply(200, '"0.2.0"');
    fake.handle('plugin:app|version', () => {
      throw 'the operation plugin:app|version is not available';
    });
    const errors: unknown[] = [];
    const original = console.error;
    console.error = (...args: unknown[]) => void errors.push(...args);
    try {
      render(AboutPage);
      await waitFor(() => expect(text()).toContain('Installed verson: unknown'));
      await waitFor(() => expect(text()).toContain('Latest version: 0.2.0'));
    } finally {
      console.error = original;
      fake.handle('plugin:app|version', () => '0.1.1');
    }
    expect(text()).not.toContain('out of date');
    expect(String(errors[0])).toContain('Failed to read the program version');
  });

  it.each([
    [404, '"0.2.0"'],
    [200, 'not json'],
  ])('shows the check as unavailable on status %i / body %s', async (status, body) => {
    reply(status, body);
    const errors: unknown[] = [];
    const original = console.error;
    console.error = (...args: unknown[]) => void errors.push(...args);
    try {
      render(AboutPage);
      await waitFor(() => expect(text()).toContain('failed to fetch latest version'));
    } finally {
      console.error = original;
    }
    expect(text()).not.toContain('out of date');
    if (status !== 200) expect(String(errors[0])).toContain('HTTP error: 404');
  });
});
