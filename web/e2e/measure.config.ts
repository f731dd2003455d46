// Measurements of the real program under Xvfb (bench/player_open_bench.sh runs them).
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    root: __dirname,
    include: ['**/*.measure.ts'],
    environment: 'node',
    testTimeout: 600000,
    hookTimeout: 120000,
    pool: 'forks',
    maxWorkers: 1,
    minWorkers: 1,
  },
});
