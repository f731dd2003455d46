// Extra environment for the program under a benchmark, to compare settings of
// the platform (allocators, GStreamer ranks, …) without a rebuild:
// VM_BENCH_APP_ENV="NAME=value NAME2=value".
export function benchAppEnv(): Record<string, string> {
  const pairs = (process.env.VM_BENCH_APP_ENV ?? '').split(' ').filter(Boolean);
  return Object.fromEntries(
    pairs.map((pair) => {
      const at = pair.indexOf('=');
      if (at <= 0) throw new Error(`VM_BENCH_APP_ENV: "${pair}" is not NAME=value`);
      return [pair.slice(0, at), pair.slice(at + 1)];
    }),
  );
}
