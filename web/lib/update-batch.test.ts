import { describe, expect, it, vi } from 'vitest';
import { createUpdateBatch } from './update-batch';

type Fields = Record<string, number>;

function batchOf() {
  const applied: Map<string, Fields>[] = [];
  const batch = createUpdateBatch<string, Fields>(
    (earlier, later) => ({ ...earlier, ...later }),
    (changes) => applied.push(new Map(changes)),
  );
  return { batch, applied };
}

describe('createUpdateBatch', () => {
  it('applies the changes of one moment together, merged per key, before any caller resumes', async () => {
    const { batch, applied } = batchOf();
    const first = batch.add(new Map([['a', { x: 1, y: 1 }]]));
    const second = batch.add(
      new Map<string, Fields>([
        ['a', { y: 2 }],
        ['b', { x: 3 }],
      ]),
    );
    // Nothing is written while the task that added the changes runs.
    expect(applied).toEqual([]);
    await first;
    expect(applied).toEqual([
      new Map([
        ['a', { x: 1, y: 2 }],
        ['b', { x: 3 }],
      ]),
    ]);
    await second;
    expect(applied).toHaveLength(1);
  });

  it('starts a new batch for changes that come after a batch was applied', async () => {
    const { batch, applied } = batchOf();
    await batch.add(new Map([['a', { x: 1 }]]));
    await batch.add(new Map([['a', { x: 2 }]]));
    expect(applied).toEqual([new Map([['a', { x: 1 }]]), new Map([['a', { x: 2 }]])]);
  });

  it('gathers changes that arrive in separate tasks queued together', async () => {
    const { batch, applied } = batchOf();
    // Answers queued as tasks before the batch's own task runs (bridge answers of one burst).
    const answers = await new Promise<Promise<void>[]>((resolve) => {
      const waiting: Promise<void>[] = [];
      const channel = new MessageChannel();
      let count = 0;
      channel.port1.onmessage = (event: MessageEvent<string>) => {
        waiting.push(batch.add(new Map([[event.data, { x: 1 }]])));
        if (++count === 3) {
          channel.port1.close();
          resolve(waiting);
        }
      };
      for (const key of ['a', 'b', 'c']) channel.port2.postMessage(key);
    });
    await Promise.all(answers);
    expect(applied.map((changes) => [...changes.keys()])).toEqual([['a', 'b', 'c']]);
  });

  it('is not held by fake timers', async () => {
    vi.useFakeTimers();
    try {
      const { batch, applied } = batchOf();
      await batch.add(new Map([['a', { x: 1 }]]));
      expect(applied).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it('lets the callers go on when applying fails', async () => {
    const errors: unknown[] = [];
    const onError = (error: unknown) => errors.push(error);
    process.on('uncaughtException', onError);
    try {
      const batch = createUpdateBatch<string, Fields>(
        (_, later) => later,
        () => {
          throw new Error('broken');
        },
      );
      await expect(batch.add(new Map([['a', { x: 1 }]]))).resolves.toBeUndefined();
      await vi.waitFor(() => expect(errors).toHaveLength(1));
    } finally {
      process.off('uncaughtException', onError);
    }
  });
});
