// What this machine charges for memory a process touches for the first time.
// Much of a thumbnail grab's cost is fresh memory (every media pipeline, frame
// and network buffer is new), and under some virtual machines each first
// touch of a page costs tens of times what it does on bare metal, so figures
// from two machines compare only together with this one.

const PAGE = 4096;
const SIZE = 64 * 1024 * 1024;

/** Microseconds a first write to a fresh 4 KiB page costs, beyond a write to a page already there (median of 3). */
export function pageFaultMicroseconds(): number {
  const costs: number[] = [];
  for (let round = 0; round < 3; round++) {
    const buffer = Buffer.allocUnsafeSlow(SIZE);
    const touch = (value: number) => {
      const start = process.hrtime.bigint();
      for (let i = 0; i < SIZE; i += PAGE) buffer[i] = value;
      return Number(process.hrtime.bigint() - start) / 1000;
    };
    const first = touch(1);
    const again = touch(2);
    costs.push((first - again) / (SIZE / PAGE));
  }
  return costs.sort((a, b) => a - b)[1]!;
}

export function pageFaultNote(): string {
  return `this machine: a first touch of a memory page costs ${pageFaultMicroseconds().toFixed(1)} µs`;
}
