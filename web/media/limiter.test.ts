import { describe, expect, it } from 'vitest';
import { createLimiter } from './limiter';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('createLimiter', () => {
  it('runs 8 of 20 at once and starts the others in submission order as places free up', async () => {
    const run = createLimiter(8);
    const started: number[] = [];
    const finishers: ((fail: boolean) => void)[] = [];
    const outcomes = Array.from({ length: 20 }, (_, i) =>
      run(
        () =>
          new Promise<number>((resolve, reject) => {
            started.push(i);
            finishers[i] = (fail) => (fail ? reject(new Error(`task ${i}`)) : resolve(i));
          }),
      ).then(
        (value) => `ok ${value}`,
        (error: Error) => error.message,
      ),
    );
    await settle();
    expect(started).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);

    finishers[3]!(true); // a failing task frees its place like a succeeding one
    await settle();
    expect(started).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8]);
    finishers[0]!(false);
    finishers[1]!(false);
    await settle();
    expect(started.slice(9)).toEqual([9, 10]);

    for (let i = 0; i < 20; i++) {
      finishers[i]?.(false);
      await settle();
    }
    for (let i = 0; i < 20; i++) finishers[i]!(false);
    expect(await Promise.all(outcomes)).toEqual(
      Array.from({ length: 20 }, (_, i) => (i === 3 ? 'task 3' : `ok ${i}`)),
    );
  });

  it('frees the place of a task that throws before handing back a promise', async () => {
    const run = createLimiter(1);
    await expect(
      run(() => {
        throw new Error('at once');
      }),
    ).rejects.toThrow('at once');
    await expect(run(() => Promise.resolve('next'))).resolves.toBe('next');
  });
});
