/// <reference types="vitest/config" />
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import type { Plugin } from 'vite';
import react from '@vitejs/plugin-react';

// The app's one drawing; the page shows it as /logo.svg, so no copy is kept here.
const LOGO_SOURCE = fileURLToPath(new URL('../config/icons/icon.svg', import.meta.url));

/** Serves config/icons/icon.svg as /logo.svg in development and ships it under that name. */
function appLogo(): Plugin {
  return {
    name: 'quorvil-app-logo',
    configureServer(server) {
      server.middlewares.use('/logo.svg', (_request, response) => {
        response.setHeader('Content-Type', 'image/svg+xml');
        response.end(readFileSync(LOGO_SOURCE));
      });
    },
    buildStart() {
      this.addWatchFile(LOGO_SOURCE);
    },
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: 'logo.svg', source: readFileSync(LOGO_SOURCE) });
    },
  };
}

// The desktop shell loads the development server from localhost:1420 in a
// development build, so the port is fixed.
export default defineConfig({
  plugins: [react(), appLogo()],
  server: { port: 1420, strictPort: true, host: '127.0.0.1' },
  build: { outDir: 'dist', target: 'es2020', sourcemap: false, chunkSizeWarningLimit: 600 },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./src/testing/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    testTimeout: 20000,
  },
});
