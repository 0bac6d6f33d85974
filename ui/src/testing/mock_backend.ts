import { MockBackend, setMockBackend } from '../bridge';
import type { MockSetup } from '../bridge';

/** Installs a fresh mock back end with the given state and returns it. */
export function installMockBackend(setup: MockSetup = {}): MockBackend {
  const backend = new MockBackend(setup);
  setMockBackend(backend);
  return backend;
}

/** Lets pending promise chains (mock answers are microtasks) run to the end. */
export async function settle(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await Promise.resolve();
}
