import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach, beforeEach } from 'vitest';
import { MockBackend, setBridge, setWebStorage } from '../bridge';

// Every test starts with a fresh mock back end and empty local storage.
beforeEach(() => {
  setBridge(new MockBackend());
  window.localStorage.clear();
});

afterEach(() => {
  cleanup();
  setBridge(null);
  setWebStorage(null);
  document.documentElement.className = '';
});
