// End-to-end tests: the real program under Xvfb (scripts/e2e.sh runs them).
import { defineConfig } from 'vitest/config';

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
    maxWorkers: 3,
    minWorkers: 1,
  },
});
