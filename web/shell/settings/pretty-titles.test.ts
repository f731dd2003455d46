import { describe, expect, it } from 'vitest';
import { withPrettyTitleOption } from './pretty-titles';

describe('withPrettyTitleOption', () => {
  it('replaces one member and copies the other three into a new record', () => {
    const current = {
      removeExtension: true,
      removeDate: false,
      removeHyphens: true,
      removeUnderscores: false,
    };
    const next = withPrettyTitleOption(current, 'removeDate', true);
    expect(next).toEqual({
      removeExtension: true,
      removeDate: true,
      removeHyphens: true,
      removeUnderscores: false,
    });
    expect(next).not.toBe(current);
    expect(current.removeDate).toBe(false);
  });
});
