import { svelte } from '@sveltejs/vite-plugin-svelte';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  plugins: [tailwindcss(), svelte()],
  // The page is served from the embedded asset table under app://; no absolute
  // origin is ever baked in.
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: '_app/immutable/assets',
    target: 'es2022',
    chunkSizeWarningLimit: 2048,
  },
  resolve: process.env.VITEST ? { conditions: ['browser'] } : undefined,
  test: {
    include: ['**/*.test.ts'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
    environment: 'jsdom',
    // Component tests render in jsdom; a 2-core or busy machine needs more than the default 5 s.
    testTimeout: 30000,
  },
});
