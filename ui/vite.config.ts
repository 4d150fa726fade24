// Build and test configuration of the page: Preact JSX through esbuild, and one script, one style
// sheet and the page as the only outputs (the shell embeds exactly these three files).
import { defineConfig } from 'vitest/config';

export default defineConfig({
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  publicDir: false,
  build: {
    target: 'es2020',
    outDir: 'dist',
    emptyOutDir: true,
    // The polyfill would be a second script; the web views we run in support module preloading.
    modulePreload: { polyfill: false },
  },
  test: { include: ['src/**/*.test.ts'] },
});
