import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach, beforeEach } from 'vitest';
import { MockBackend, setBridge, setMockBackend, setWebStorage } from '../bridge';

// The machine running the suite may be busy; give async queries room.
configure({ asyncUtilTimeout: 5000 });

// Every test starts with a fresh mock back end and empty local storage.
beforeEach(() => {
  setMockBackend(new MockBackend());
  window.localStorage.clear();
});

afterEach(() => {
  cleanup();
  setBridge(null);
  setWebStorage(null);
  document.documentElement.className = '';
});
