// Runs a test file's dates in one time zone, whatever the machine's.
import { afterAll, beforeAll } from 'vitest';

export function useTimeZone(zone: string): void {
  const original = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = zone;
  });
  afterAll(() => {
    if (original === undefined) delete process.env.TZ;
    else process.env.TZ = original;
  });
}
