/**
 * Asks for the clips in view first, in list order, and for the others once
 * every ask for those has settled: grabs start in the order they are asked
 * for, and the last grabs for the cards in view would otherwise share the
 * cores with grabs for rows the user can't see. A failed ask holds nothing
 * back.
 */
export async function askInViewFirst<T>(
  entries: readonly T[],
  inView: (entry: T) => boolean,
  ask: (entry: T) => Promise<unknown>,
): Promise<void> {
  const around: T[] = [];
  const asked: Promise<unknown>[] = [];
  for (const entry of entries) {
    if (inView(entry)) asked.push(ask(entry));
    else around.push(entry);
  }
  await Promise.allSettled(asked);
  for (const entry of around) void ask(entry);
}
