// The controls bar's slider: its filled part follows the value.
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '@testing-library/svelte';
import PlayerRange from './PlayerRange.svelte';

afterEach(() => cleanup());

const props = { value: 0, min: 1, max: 31, step: 0.01, label: 'Seek' };

function parts(container: HTMLElement) {
  const input = container.querySelector<HTMLInputElement>('input[type="range"]');
  const fill = container.querySelector<HTMLElement>('[data-range-fill]');
  if (!input || !fill) throw new Error('the slider has no input or no fill');
  return { input, fill };
}

describe('PlayerRange', () => {
  it('stretches its fill to the value, from either end, without a custom property on the input', async () => {
    const { container, rerender } = render(PlayerRange, { ...props, value: 16 });
    const { input, fill } = parts(container);
    expect(fill.style.transform).toBe('scaleX(0.5)');
    expect(input.value).toBe('16');
    // A value that changes on every frame reaches the fill's transform only:
    // the input's inline style stays as it was.
    const style = input.getAttribute('style');
    for (const [value, shown] of [
      [23.5, 'scaleX(0.75)'],
      [-5, 'scaleX(0)'],
      [40, 'scaleX(1)'],
    ] as const) {
      await rerender({ ...props, value });
      expect(fill.style.transform).toBe(shown);
      expect(input.getAttribute('style')).toBe(style);
    }
    expect(input.style.getPropertyValue('--fill')).toBe('');
  });

  it('leaves the fill empty when its bounds are not known yet', () => {
    const { container } = render(PlayerRange, { ...props, value: 3, max: 0 });
    expect(parts(container).fill.style.transform).toBe('scaleX(0)');
  });
});
