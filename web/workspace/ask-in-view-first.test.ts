import { describe, expect, it } from 'vitest';
import { askInViewFirst } from './ask-in-view-first';

/** An ask whose answers the test gives, one clip at a time. */
function deferredAsks() {
  const asked: string[] = [];
  const settle = new Map<string, { resolve: () => void; reject: (error: Error) => void }>();
  const ask = (name: string) => {
    asked.push(name);
    return new Promise<void>((resolve, reject) => settle.set(name, { resolve, reject }));
  };
  return { asked, settle, ask };
}

const flush = () => new Promise((done) => setTimeout(done, 0));

describe('askInViewFirst', () => {
  it('asks for the rows around the view only once every clip in view is settled, failures included', async () => {
    const { asked, settle, ask } = deferredAsks();
    const inView = new Set(['c', 'd', 'e']);
    const done = askInViewFirst(['a', 'b', 'c', 'd', 'e', 'f'], (name) => inView.has(name), ask);
    await flush();
    expect(asked).toEqual(['c', 'd', 'e']);
    settle.get('c')!.resolve();
    settle.get('e')!.reject(new Error('Thumbnail unavailable'));
    await flush();
    expect(asked).toEqual(['c', 'd', 'e']);
    settle.get('d')!.resolve();
    await done;
    expect(asked).toEqual(['c', 'd', 'e', 'a', 'b', 'f']);
  });

  it.each([
    ['nothing in view', [] as string[], ['a', 'b']],
    ['everything in view', ['a', 'b'], ['a', 'b']],
  ])('with %s, asks for every clip once, in list order', async (_case, shown, expected) => {
    const asked: string[] = [];
    await askInViewFirst(
      ['a', 'b'],
      (name) => shown.includes(name),
      async (name) => {
        asked.push(name);
      },
    );
    expect(asked).toEqual(expected);
  });
});
