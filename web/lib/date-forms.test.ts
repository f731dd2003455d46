import { describe, expect, it } from 'vitest';
import { useTimeZone } from '../shell/testing/time-zone';
import {
  formatClockTime,
  formatLongDateTime,
  formatMediumDate,
  formatMediumDateTime,
  formatNumericDateTime,
} from './date-forms';

useTimeZone('Europe/Berlin');

// 2026-12-12 22:59:59 UTC is 23:59:59 in Berlin (GMT+1).
const late = Date.UTC(2026, 11, 12, 22, 59, 59);
const morning = Date.UTC(2026, 6, 4, 7, 5, 9); // 09:05:09 in Berlin (GMT+2)

describe('date forms', () => {
  it.each([
    [formatMediumDate, late, 'Dec 12, 2026'],
    [formatMediumDateTime, late, 'Dec 12, 2026, 11:59 PM'],
    [formatMediumDateTime, new Date(morning), 'Jul 4, 2026, 9:05 AM'],
    [formatNumericDateTime, late, '12/12/2026 23:59'],
    [formatNumericDateTime, morning, '07/04/2026 09:05'],
    [formatClockTime, late, '23:59'],
    [formatClockTime, morning, '09:05'],
    [formatLongDateTime, late, 'December 12th, 2026 at 11:59:59 PM GMT+1'],
    [formatLongDateTime, morning, 'July 4th, 2026 at 9:05:09 AM GMT+2'],
  ])('%o of %s', (form, value, text) => {
    expect(form(value)).toBe(text);
  });

  it('adds the minutes of an offset that is not whole', () => {
    process.env.TZ = 'Asia/Kolkata';
    expect(formatLongDateTime(late)).toBe('December 13th, 2026 at 4:29:59 AM GMT+5:30');
    process.env.TZ = 'Europe/Berlin';
  });

  it.each([null, undefined, Number.NaN, 1e20, 'yesterday', {}, new Date('x')])(
    'answers null for %o',
    (value) => {
      for (const form of [formatMediumDateTime, formatNumericDateTime, formatClockTime, formatLongDateTime]) {
        expect(form(value)).toBeNull();
      }
    },
  );
});
