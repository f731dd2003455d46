import { describe, expect, it } from 'vitest';
import { marginRatios } from './video-margins';

describe('marginRatios', () => {
  it('gives each side as a fraction of the window', () => {
    expect(marginRatios({ left: 100, top: 36, right: 900, bottom: 500 }, 1000, 600)).toEqual({
      left: 0.1,
      right: 0.1,
      top: 0.06,
      bottom: 100 / 600,
    });
  });

  it('sends nothing for a window without width or height', () => {
    expect(marginRatios({ left: 0, top: 0, right: 10, bottom: 10 }, 0, 600)).toBeNull();
    expect(marginRatios({ left: 0, top: 0, right: 10, bottom: 10 }, 800, 0)).toBeNull();
  });

  it('keeps every side within 0 and 0.49', () => {
    expect(marginRatios({ left: 700, top: -20, right: 1100, bottom: 300 }, 1000, 600)).toEqual({
      left: 0.49,
      right: 0,
      top: 0,
      bottom: 0.49,
    });
  });
});
