import { describe, expect, it, vi } from 'vitest';
import { shownName } from './shown-name';

describe('shownName', () => {
  it.each([
    ['caf\uefe9.mp4', 'caf\ufffd.mp4'],
    ['/clips/\uef80\uefff/a.mp4', '/clips/\ufffd\ufffd/a.mp4'],
    ['café.mp4', 'café.mp4'],
    ['\uef7f\uf000\ufffd', '\uef7f\uf000\ufffd'],
    ['', ''],
  ])('shows %j as %j', (text, shown) => {
    expect(shownName(text)).toBe(shown);
  });
});

describe('texts that quote names', () => {
  it('shows a native error and every kind of toast with U+FFFD for each escaped byte', async () => {
    const { errorText } = await import('./error-text');
    expect(errorText('Failed to move /v/caf\uefe9.mp4: Permission denied (os error 13)')).toBe(
      'Failed to move /v/caf\ufffd.mp4: Permission denied (os error 13)',
    );
    expect(errorText(new Error('caf\uefe9'))).toBe('caf\ufffd');

    const sonner = await import('svelte-sonner');
    const { toast } = await import('./toasts');
    for (const kind of ['success', 'error', 'warning', 'info'] as const) {
      const shown = vi.spyOn(sonner.toast, kind).mockImplementation(() => 0);
      toast[kind]('Failed to reject caf\uefe9.mp4', { duration: 5 });
      expect(shown).toHaveBeenCalledWith('Failed to reject caf\ufffd.mp4', { duration: 5 });
    }
  });
});
