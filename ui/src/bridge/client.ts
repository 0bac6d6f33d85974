import { MockBackend } from './mock';
import type { BridgeChannel, BridgeEvent, QuorvilBridge } from './types';

/**
 * The one typed client for the back end. It uses the bridge the desktop shell
 * injects; in a plain browser (`vite dev`, Playwright) it falls back to the
 * in-memory mock back end so the page runs anywhere.
 */

let active: QuorvilBridge | null = null;
let mock: MockBackend | null = null;

export function bridge(): QuorvilBridge {
  if (active) return active;
  const injected = window.__QUORVIL_BRIDGE__;
  if (injected) {
    active = injected;
  } else {
    mock = new MockBackend(window.__QUORVIL_MOCK_SETUP__);
    window.__QUORVIL_MOCK__ = mock;
    console.info('Quorvil bridge not found; using the in-memory mock back end');
    active = mock;
  }
  return active;
}

/** The mock back end when the page runs against it, otherwise null. */
export function mockBackend(): MockBackend | null {
  bridge();
  return mock;
}

/** Replaces the bridge (tests); null goes back to detecting it on next use. */
export function setBridge(next: QuorvilBridge | null): void {
  active = next;
  mock = next instanceof MockBackend ? next : null;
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
