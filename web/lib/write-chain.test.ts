import { describe, expect, it } from 'vitest';
import { createKeyedChain } from './write-chain';

function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('keyed chain', () => {
  it('runs one key in request order, each after the previous settled, failures included', async () => {
    const chain = createKeyedChain();
    const log: string[] = [];
    const first = deferred();
    const a = chain.run('k', async () => {
      log.push('a start');
      await first.promise;
      log.push('a end');
      throw new Error('a failed');
    });
    const b = chain.run('k', async () => {
      log.push('b');
      return 2;
    });
    const c = chain.run('k', async () => {
      log.push('c');
      return 3;
    });
    await flush();
    expect(log).toEqual(['a start']);
    first.resolve();
    await expect(a).rejects.toThrow('a failed');
    await expect(b).resolves.toBe(2);
    await expect(c).resolves.toBe(3);
    expect(log).toEqual(['a start', 'a end', 'b', 'c']);
  });

  it('lets different keys overlap and forgets a key once its last operation settled', async () => {
    const chain = createKeyedChain();
    const hold = deferred();
    const log: string[] = [];
    const slow = chain.run('x', async () => {
      await hold.promise;
      log.push('x');
    });
    await chain.run('y', async () => {
      log.push('y');
    });
    await flush();
    expect(log).toEqual(['y']);
    expect(chain.pendingKeys()).toEqual(['x']);
    hold.resolve();
    await slow;
    await flush();
    expect(chain.pendingKeys()).toEqual([]);
  });

  it('survives an operation that throws before handing back a promise', async () => {
    const chain = createKeyedChain();
    const bad = chain.run('k', () => {
      throw new Error('sync failure');
    });
    await expect(bad).rejects.toThrow('sync failure');
    await expect(chain.run('k', async () => 'next')).resolves.toBe('next');
  });
});
