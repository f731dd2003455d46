// End-to-end tests: the real program under Xvfb (scripts/e2e.sh runs them).
import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';

// Each program runs its own web process, compositor and software renderer:
// three at once keep 8 cores busy, and on fewer cores they starve each other.
const workers = Math.max(1, Math.min(3, Math.floor(availableParallelism() / 2)));

export default defineConfig({
  test: {
    root: __dirname,
    include: ['**/*.e2e.ts'],
    environment: 'node',
    // Each file starts the real program (and may build a test bundle and clips
    // first); a 2-core or busy machine needs room for that.
    testTimeout: 180000,
    hookTimeout: 180000,
    pool: 'forks',
    maxWorkers: workers,
    minWorkers: 1,
  },
});
