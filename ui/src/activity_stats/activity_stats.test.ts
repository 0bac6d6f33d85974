import { describe, expect, it } from 'vitest';
import { MemoryStorage, setWebStorage } from '../bridge';
import { readActivityStats, recordCompletion, recordSnooze } from './index';

describe('activity statistics', () => {
  it('reads zeros and no times before any action', () => {
    expect(readActivityStats()).toEqual({
      waterStreak: 0,
      standStreak: 0,
      waterSnoozeCount: 0,
      standSnoozeCount: 0,
      lastWaterCompleted: null,
      lastStandCompleted: null,
    });
  });

  it('reads the integer at the start of the text, empty as 0', () => {
    localStorage.setItem('water_streak', '12');
    localStorage.setItem('stand_streak', '');
    localStorage.setItem('water_snooze_count', '7 times');
    localStorage.setItem('stand_snooze_count', 'x');
    expect(readActivityStats()).toMatchObject({
      waterStreak: 12,
      standStreak: 0,
      waterSnoozeCount: 7,
      standSnoozeCount: 0,
    });
  });

  it('records a completion: time in ISO UTC with milliseconds, count as decimal text', () => {
    vi.useFakeTimers({ now: new Date('2025-03-04T14:05:09.123Z') });
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    localStorage.setItem('water_streak', '41');
    recordCompletion('water');
    expect(localStorage.getItem('last_water_completed')).toBe('2025-03-04T14:05:09.123Z');
    expect(localStorage.getItem('water_streak')).toBe('42');
    expect(localStorage.getItem('stand_streak')).toBeNull();
    expect(log).toHaveBeenCalledWith('💧 Water streak: 42');
    recordCompletion('stand');
    expect(localStorage.getItem('stand_streak')).toBe('1');
    expect(log).toHaveBeenCalledWith('🧍 Stand streak: 1');
    vi.useRealTimers();
  });

  it('writes the time before the count', () => {
    const writes: string[] = [];
    const storage = new MemoryStorage();
    const setItem = storage.setItem.bind(storage);
    storage.setItem = (key, value) => {
      writes.push(key);
      setItem(key, value);
    };
    setWebStorage(storage);
    vi.spyOn(console, 'log').mockImplementation(() => {});
    recordCompletion('stand');
    expect(writes).toEqual(['last_stand_completed', 'stand_streak', 'activity_history']);
    setWebStorage(null);
  });

  it('counts snoozes per kind without a console line', () => {
    const log = vi.spyOn(console, 'log');
    recordSnooze('stand');
    recordSnooze('stand');
    expect(localStorage.getItem('stand_snooze_count')).toBe('2');
    expect(localStorage.getItem('water_snooze_count')).toBeNull();
    expect(log).not.toHaveBeenCalled();
  });

  it('lets a refused write end the recording, leaving the count as it was', () => {
    const storage = new MemoryStorage();
    storage.setItem('water_snooze_count', '3');
    storage.refuseWrites = true;
    setWebStorage(storage);
    expect(() => recordSnooze('water')).toThrow(DOMException);
    expect(storage.getItem('water_snooze_count')).toBe('3');
    setWebStorage(null);
  });
});
