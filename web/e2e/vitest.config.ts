// End-to-end tests: the real program under Xvfb (scripts/e2e.sh runs them).
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    root: __dirname,
    include: ['**/*.e2e.ts'],
    environment: 'node',
    testTimeout: 60000,
    hookTimeout: 60000,
    pool: 'forks',
    maxWorkers: 3,
    minWorkers: 1,
  },
});
