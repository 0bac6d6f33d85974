import type { MockBackend } from './mock';
import type { BridgeChannel, BridgeEvent, QuorvilBridge } from './types';

/**
 * The one typed client for the back end. It uses the bridge the desktop shell
 * injects at document start; in a plain browser (`vite dev`, Playwright) the
 * page starts on the in-memory mock back end instead (see `whenBackEndReady`),
 * which is a script of its own that the desktop app never loads.
 */

let active: QuorvilBridge | null = null;
let mock: MockBackend | null = null;

export function bridge(): QuorvilBridge {
  if (active) return active;
  const injected = window.__QUORVIL_BRIDGE__;
  if (!injected) {
    throw new Error('No back end: the page was started without the bridge or the mock back end');
  }
  active = injected;
  return active;
}

/** The mock back end when the page runs against it, otherwise null. */
export function mockBackend(): MockBackend | null {
  return mock;
}

/** Replaces the bridge (tests); null goes back to detecting it on next use. */
export function setBridge(next: QuorvilBridge | null): void {
  active = next;
  mock = null;
}

/** Uses a mock back end (tests, a plain browser). */
export function setMockBackend(next: MockBackend): void {
  active = next;
  mock = next;
}

/**
 * Runs `start` once there is a back end to talk to: at once under the desktop
 * shell, after loading the in-memory mock back end in a plain browser.
 */
export function whenBackEndReady(start: () => void): void {
  if (active || window.__QUORVIL_BRIDGE__) {
    start();
    return;
  }
  import('./mock')
    .then(({ MockBackend }) => {
      const backend = new MockBackend(window.__QUORVIL_MOCK_SETUP__);
      window.__QUORVIL_MOCK__ = backend;
      console.info('Quorvil bridge not found; using the in-memory mock back end');
      setMockBackend(backend);
      start();
    })
    .catch((error: unknown) => console.error('Error loading the mock back end:', error));
}

/** Calls a command; rejects with the back end's error text. */
export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  return bridge().invoke(cmd, args) as Promise<T>;
}

/** Opens a channel the back end can send many messages over, in order. */
export function channel<T = unknown>(onMessage: (message: T) => void): BridgeChannel {
  return bridge().channel((message) => onMessage(message as T));
}

export type Unlisten = () => void;

/** Subscribes to a back-end event; the answer stops the subscription. */
export async function listen<T = unknown>(
  event: string,
  handler: (event: BridgeEvent<T>) => void,
): Promise<Unlisten> {
  const target = bridge();
  const id = await target.listen(event, (message) => handler(message as BridgeEvent<T>));
  let stopped = false;
  return () => {
    if (stopped) return;
    stopped = true;
    target.unlisten(id).catch((error: unknown) => {
      console.error('Error removing event listener:', error);
    });
  };
}
