import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryStorage, setWebStorage } from '../bridge';
import { recordCompletion, recordSnooze } from './activity_stats';
import {
  HISTORY_KEY,
  dayKey,
  readActivitySummary,
  recordDailyActivity,
  weekStartDay,
} from './history';

// Local times; the test runs in whatever zone the machine has.
const at = (y: number, m: number, d: number, h = 12, min = 0) => new Date(y, m - 1, d, h, min);

/** Records as the page does live: the clock reads `moment` meanwhile. */
function recordAt(kind: 'water' | 'stand', what: 'done' | 'snoozed', moment: Date) {
  vi.setSystemTime(moment);
  recordDailyActivity(kind, what, moment);
}

function doneOn(kind: 'water' | 'stand', moment: Date, times = 1) {
  for (let i = 0; i < times; i += 1) recordAt(kind, 'done', moment);
}

describe('per-day activity history', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['Date'] }));
  afterEach(() => vi.useRealTimers());

  it.each([
    ['de-DE', 'Monday', 5],
    ['en-US', 'Sunday', 10],
  ])('counts today, this week (%s: from %s) and snoozes per kind', (locale, _, week) => {
    vi.spyOn(navigator, 'language', 'get').mockReturnValue(locale);
    const now = at(2026, 3, 10, 15); // a Tuesday
    doneOn('water', at(2026, 3, 10, 9), 3);
    doneOn('water', at(2026, 3, 9, 9), 2); // Monday
    doneOn('water', at(2026, 3, 8, 9), 5); // Sunday
    doneOn('water', at(2026, 3, 7, 9), 7); // last week wherever it starts
    doneOn('stand', at(2026, 3, 10, 10));
    recordAt('water', 'snoozed', at(2026, 3, 10, 11));
    recordAt('stand', 'snoozed', at(2026, 3, 9, 11));
    const summary = readActivitySummary(now);
    expect(summary.water).toMatchObject({ today: 3, week, snoozedToday: 1 });
    expect(summary.stand).toMatchObject({ today: 1, week: 1, snoozedToday: 0 });
  });

  it.each([
    ['de-DE', 1],
    ['en-US', 7],
    ['not a locale!', 1],
  ])('the week starts where %s says: day %i', (locale, day) => {
    expect(weekStartDay(locale)).toBe(day);
  });

  it.each([
    ['ending today', [10, 9, 8], 3],
    ['ending yesterday, nothing yet today', [9, 8, 7], 3],
    ['broken by a missing day', [10, 8, 7], 1],
    ['last completion two days ago', [8, 7], 0],
    ['no completions', [], 0],
  ])('streak %s', (_, days, streak) => {
    for (const day of days) doneOn('water', at(2026, 3, day, 9));
    expect(readActivitySummary(at(2026, 3, 10, 20)).water.streak).toBe(streak);
  });

  it('counts a streak across a month end', () => {
    doneOn('stand', at(2026, 2, 28, 9));
    doneOn('stand', at(2026, 3, 1, 9));
    expect(readActivitySummary(at(2026, 3, 1, 18)).stand.streak).toBe(2);
  });

  it('averages the time between today’s completions, none with fewer than two', () => {
    doneOn('stand', at(2026, 3, 10, 9, 0));
    expect(readActivitySummary(at(2026, 3, 10, 18)).stand.averageGapMinutes).toBeNull();
    doneOn('stand', at(2026, 3, 10, 9, 50));
    doneOn('stand', at(2026, 3, 10, 11, 0));
    expect(readActivitySummary(at(2026, 3, 10, 18)).stand.averageGapMinutes).toBe(60);
    // Yesterday's completions do not count toward today's average.
    expect(readActivitySummary(at(2026, 3, 11, 8)).stand.averageGapMinutes).toBeNull();
  });

  it('keeps 90 days and prunes older days when it records', () => {
    doneOn('water', at(2026, 1, 1));
    doneOn('water', at(2026, 1, 10));
    doneOn('water', at(2026, 4, 10)); // 90 days after Jan 10, 99 after Jan 1
    const stored = JSON.parse(localStorage.getItem(HISTORY_KEY) ?? '{}');
    expect(Object.keys(stored).sort()).toEqual(['2026-01-10', '2026-04-10']);
  });

  it('prunes from the present, so a record stamped far ahead loses no day', () => {
    for (let n = 0; n < 30; n += 1) doneOn('water', at(2026, 3, 1 + n, 9));
    // Merged from the journal of a clock a year fast, at the end of March.
    recordDailyActivity('stand', 'done', at(2027, 3, 31, 9));
    const stored = Object.keys(JSON.parse(localStorage.getItem(HISTORY_KEY) ?? '{}'));
    expect(stored).toHaveLength(31);
    expect(readActivitySummary(at(2026, 3, 30, 18)).water).toMatchObject({ today: 1, streak: 30 });
  });

  it('loses no day to one completion made while the clock is a year fast', () => {
    for (let n = 0; n < 10; n += 1) doneOn('water', at(2026, 3, 1 + n, 9));
    doneOn('stand', at(2027, 3, 10, 9));
    // The clock put right, the days are all there.
    expect(readActivitySummary(at(2026, 3, 10, 18)).water).toMatchObject({ today: 1, streak: 10 });
    // A record on the right clock prunes as ever; the day from the fast clock is not past.
    doneOn('water', at(2026, 3, 11, 9));
    const stored = Object.keys(JSON.parse(localStorage.getItem(HISTORY_KEY) ?? '{}'));
    expect(stored).toHaveLength(12);
  });

  it('keeps every day of a running streak, however long, and prunes it once broken', () => {
    const start = at(2026, 1, 1, 9);
    const day = (n: number) => at(2026, 1, 1 + n, 9);
    for (let n = 0; n < 120; n += 1) doneOn('water', day(n));
    expect(readActivitySummary(day(119)).water.streak).toBe(120);
    expect(readActivitySummary(day(120)).water.streak).toBe(120); // nothing yet today

    // A day missed ends the run; the next record prunes what is past 90 days.
    doneOn('water', day(121));
    expect(readActivitySummary(day(121)).water.streak).toBe(1);
    const stored = Object.keys(JSON.parse(localStorage.getItem(HISTORY_KEY) ?? '{}')).sort();
    expect(stored[0]).toBe(dayKey(day(121 - 90)));
    expect(stored).not.toContain(dayKey(start));
  });

  it('sets aside an unreadable history and starts a new one', () => {
    localStorage.setItem(HISTORY_KEY, '{not json');
    expect(readActivitySummary(at(2026, 3, 10)).water.today).toBe(0);
    doneOn('water', at(2026, 3, 10));
    expect(localStorage.getItem('activity_history_unreadable')).toBe('{not json');
    expect(readActivitySummary(at(2026, 3, 10)).water.today).toBe(1);
  });

  it('ignores malformed days and fields', () => {
    localStorage.setItem(
      HISTORY_KEY,
      JSON.stringify({
        '2026-03-10': { water: { done: 'many', snoozed: 2 }, stand: null },
        yesterday: { water: { done: 4 } },
      }),
    );
    expect(readActivitySummary(at(2026, 3, 10)).water).toMatchObject({
      today: 0,
      snoozedToday: 2,
    });
  });

  it('is fed by recordCompletion and recordSnooze on the present local day', () => {
    vi.useFakeTimers();
    try {
      vi.setSystemTime(at(2026, 3, 10, 23, 59));
      vi.spyOn(console, 'log').mockImplementation(() => {});
      recordCompletion('water');
      recordSnooze('water');
      vi.setSystemTime(at(2026, 3, 11, 0, 1));
      recordCompletion('water');
      const summary = readActivitySummary();
      expect(summary.water).toMatchObject({ today: 1, week: 2, streak: 2, snoozedToday: 0 });
      expect(localStorage.getItem('water_streak')).toBe('2');
      expect(localStorage.getItem('water_snooze_count')).toBe('1');
    } finally {
      vi.useRealTimers();
    }
  });

  it('leaves the running totals written when the history cannot be written', () => {
    const storage = new MemoryStorage();
    const setItem = storage.setItem.bind(storage);
    storage.setItem = (key, value) => {
      if (key === HISTORY_KEY) throw new DOMException('full', 'QuotaExceededError');
      setItem(key, value);
    };
    setWebStorage(storage);
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => recordCompletion('stand')).not.toThrow();
    expect(storage.getItem('stand_streak')).toBe('1');
    expect(errors).toHaveBeenCalledWith('Error recording activity history:', expect.anything());
  });

  it('names days by the local calendar', () => {
    expect(dayKey(at(2026, 12, 31, 23, 59))).toBe('2026-12-31');
    expect(dayKey(at(2027, 1, 1, 0, 0))).toBe('2027-01-01');
  });
});
