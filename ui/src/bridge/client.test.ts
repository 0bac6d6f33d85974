import { afterEach, describe, expect, it, vi } from 'vitest';
import { MockBackend } from './mock';
import { bridge, invoke, mockBackend, setBridge, whenBackEndReady } from './index';
import type { QuorvilBridge } from './index';

// The page starts on the bridge the desktop shell injects; only a plain
// browser loads the mock back end, a script the desktop app never fetches.
describe('whenBackEndReady', () => {
  afterEach(() => {
    delete window.__QUORVIL_BRIDGE__;
    delete window.__QUORVIL_MOCK__;
    delete window.__QUORVIL_MOCK_SETUP__;
  });

  it('starts at once on the injected bridge, without the mock', async () => {
    setBridge(null);
    const injected = { invoke: vi.fn(async () => 'pong') } as unknown as QuorvilBridge;
    window.__QUORVIL_BRIDGE__ = injected;
    const start = vi.fn();
    whenBackEndReady(start);
    expect(start).toHaveBeenCalledTimes(1);
    expect(bridge()).toBe(injected);
    await expect(invoke('ping')).resolves.toBe('pong');
    expect(mockBackend()).toBeNull();
    expect(window.__QUORVIL_MOCK__).toBeUndefined();
  });

  it('in a plain browser, starts once the mock back end with the given state is in place', async () => {
    setBridge(null);
    window.__QUORVIL_MOCK_SETUP__ = { settings: { onboarding_completed: true } };
    vi.spyOn(console, 'info').mockImplementation(() => {});
    expect(() => bridge()).toThrow(/No back end/);
    const started = new Promise<void>((resolve) => whenBackEndReady(resolve));
    await started;
    const mock = mockBackend();
    expect(mock).toBeInstanceOf(MockBackend);
    expect(window.__QUORVIL_MOCK__).toBe(mock);
    expect(bridge()).toBe(mock);
    expect(mock?.settingsFile).toEqual({ onboarding_completed: true });
  });
});
