import { describe, expect, it } from 'vitest';
import { createWriteQueue } from './write-queue';

const later = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

describe('write queue', () => {
  it('runs steps one at a time in call order and goes on after a failure', async () => {
    const queue = createWriteQueue();
    const log: string[] = [];
    const errors: unknown[] = [];
    const step =
      (name: string, ms: number, fail = false) =>
      async () => {
        log.push(`start ${name}`);
        await later(ms);
        log.push(`end ${name}`);
        if (fail) throw new Error(name);
      };
    const done = [
      queue.push(step('a', 15), (e) => errors.push(e)),
      queue.push(step('b', 1, true), (e) => errors.push(e)),
      queue.push(step('c', 5), (e) => errors.push(e)),
    ];
    await expect(Promise.all(done)).resolves.toEqual([undefined, undefined, undefined]);
    expect(log).toEqual(['start a', 'end a', 'start b', 'end b', 'start c', 'end c']);
    expect(errors).toEqual([new Error('b')]);
  });

  it('keeps going when the error reporter itself throws', async () => {
    const queue = createWriteQueue();
    const ran: number[] = [];
    void queue.push(
      () => Promise.reject(new Error('x')),
      () => {
        throw new Error('reporter');
      },
    );
    await queue.push(
      async () => void ran.push(2),
      () => undefined,
    );
    expect(ran).toEqual([2]);
  });
});
