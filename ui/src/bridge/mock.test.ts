import { describe, expect, it } from 'vitest';
import { listen } from './index';
import { installMockBackend, settle } from '../testing/mock_backend';

describe('bridge client over the mock back end', () => {
  it('delivers events in order until the subscription is stopped, at once', async () => {
    const backend = installMockBackend();
    const seen: unknown[] = [];
    const stop = await listen<string>('reminder:water', (event) => seen.push(event.payload));
    backend.emit('reminder:water', 'one');
    backend.emit('reminder:stand', 'other');
    backend.emit('reminder:water', 'two');
    stop();
    backend.emit('reminder:water', 'three');
    await settle();
    expect(seen).toEqual(['one', 'two']);
    expect(backend.listenerCount('reminder:water')).toBe(0);
    stop();
    expect(backend.commandNames().filter((cmd) => cmd === 'plugin:event|unlisten')).toHaveLength(1);
  });

  it('rejects engine commands with bad arguments, as the back end does', async () => {
    const backend = installMockBackend();
    await expect(backend.invoke('set_water_interval', { minutes: -5 })).rejects.toMatch(/minutes/);
    await expect(backend.invoke('set_water_enabled', { enabled: 'true' })).rejects.toMatch(
      /enabled/,
    );
    await expect(backend.invoke('Set_water_enabled', { enabled: true })).rejects.toBe(
      'command Set_water_enabled not found',
    );
    expect(backend.engine.water_interval).toBe(30);
  });
});
