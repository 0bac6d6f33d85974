import { afterEach, describe, expect, it, vi } from 'vitest';
import { installMockBackend } from '../testing/mock_backend';
import {
  MERGED_SEQUENCE_KEY,
  mergeActivityJournal,
  readActivityStats,
  readActivitySummary,
  readAllDays,
  recordCompletion,
} from './index';

const at = (text: string) => new Date(text).getTime();

describe('merging the activity journal', () => {
  afterEach(() => vi.useRealTimers());

  it('counts every record once, with its own time, and lets the back end drop them', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-03-04T11:00:00'));
    const backend = installMockBackend({
      activityJournal: [
        { seq: 1, kind: 'water', action: 'done', at: at('2025-03-04T09:00:00') },
        { seq: 2, kind: 'water', action: 'snoozed', at: at('2025-03-04T09:30:00') },
        { seq: 3, kind: 'water', action: 'done', at: at('2025-03-04T10:00:00') },
        { seq: 4, kind: 'stand', action: 'done', at: at('2025-03-03T16:00:00') },
      ],
    });
    localStorage.setItem('water_streak', '5');

    expect(await mergeActivityJournal()).toBe(4);
    expect(readActivityStats()).toEqual({
      waterStreak: 7,
      standStreak: 1,
      waterSnoozeCount: 1,
      standSnoozeCount: 0,
      lastWaterCompleted: new Date('2025-03-04T10:00:00').toISOString(),
      lastStandCompleted: new Date('2025-03-03T16:00:00').toISOString(),
    });
    const summary = readActivitySummary(new Date('2025-03-04T12:00:00'));
    expect(summary.water).toMatchObject({ today: 2, snoozedToday: 1, averageGapMinutes: 60 });
    expect(summary.stand).toMatchObject({ today: 0, week: 1, streak: 1 });
    expect(localStorage.getItem(MERGED_SEQUENCE_KEY)).toBe('4');
    expect(backend.activityJournal).toEqual([]);

    // Nothing new: a second merge counts nothing.
    expect(await mergeActivityJournal()).toBe(0);
    expect(readActivityStats().waterStreak).toBe(7);
  });

  it('keeps a long streak that the merged records carry on to today', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    // 100 days done on the page, up to the day before yesterday ...
    for (let n = 100; n >= 2; n -= 1) {
      vi.setSystemTime(new Date(2025, 5, 10 - n, 9));
      recordCompletion('water');
    }
    // ... then a snooze and two completions on the back end's notifications.
    const day = (n: number, hour: number) => new Date(2025, 5, 10 - n, hour).getTime();
    vi.setSystemTime(new Date(2025, 5, 10, 12));
    installMockBackend({
      activityJournal: [
        { seq: 1, kind: 'water', action: 'snoozed', at: day(1, 8) },
        { seq: 2, kind: 'water', action: 'done', at: day(1, 9) },
        { seq: 3, kind: 'water', action: 'done', at: day(0, 9) },
      ],
    });
    expect(await mergeActivityJournal()).toBe(3);
    expect(readActivitySummary(new Date()).water.streak).toBe(101);
    expect(readAllDays()).toHaveLength(101);
  });

  it('counts nothing twice when the page stops between counting and acknowledging', async () => {
    const backend = installMockBackend({
      activityJournal: [{ seq: 1, kind: 'stand', action: 'done', at: at('2025-03-04T09:00:00') }],
    });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    backend.fail('acknowledge_activity_journal', 'the page went away');
    expect(await mergeActivityJournal()).toBe(1);
    expect(error).toHaveBeenCalledWith(
      'Error merging activity recorded without a page:',
      'the page went away',
    );
    expect(backend.activityJournal).toHaveLength(1); // still in the journal

    // The next load: the record is still there, but it was remembered as merged.
    backend.succeed('acknowledge_activity_journal');
    backend.recordActivity('stand', 'done', at('2025-03-04T11:00:00'));
    expect(await mergeActivityJournal()).toBe(1);
    expect(readActivityStats().standStreak).toBe(2);
    expect(backend.activityJournal).toEqual([]);
  });

  it('passes over a record with a moment no date can hold and merges the rest', async () => {
    const backend = installMockBackend({
      activityJournal: [
        { seq: 1, kind: 'water', action: 'done', at: 9e15 },
        { seq: 2, kind: 'water', action: 'done', at: at('2025-03-04T09:00:00') },
      ],
    });
    expect(await mergeActivityJournal()).toBe(1);
    expect(readActivityStats()).toMatchObject({
      waterStreak: 1,
      lastWaterCompleted: new Date('2025-03-04T09:00:00').toISOString(),
    });
    expect(localStorage.getItem(MERGED_SEQUENCE_KEY)).toBe('2');
    expect(backend.activityJournal).toEqual([]);
  });

  it('never moves the last completion back to an older record', async () => {
    installMockBackend({
      activityJournal: [{ seq: 1, kind: 'water', action: 'done', at: at('2025-03-04T09:00:00') }],
    });
    const later = new Date('2025-03-04T10:00:00').toISOString();
    localStorage.setItem('last_water_completed', later);
    await mergeActivityJournal();
    expect(readActivityStats()).toMatchObject({ waterStreak: 1, lastWaterCompleted: later });
  });

  it('merges a journal that was started afresh from its beginning', async () => {
    const backend = installMockBackend({
      activityJournal: [
        { seq: 1, kind: 'water', action: 'snoozed', at: at('2025-03-04T09:00:00') },
      ],
    });
    localStorage.setItem(MERGED_SEQUENCE_KEY, '40'); // from the journal's earlier life
    expect(await mergeActivityJournal()).toBe(1);
    expect(readActivityStats().waterSnoozeCount).toBe(1);
    expect(localStorage.getItem(MERGED_SEQUENCE_KEY)).toBe('1');
    expect(backend.activityJournal).toEqual([]);
  });

  it('runs merges one after another, so records asked for twice count once', async () => {
    const backend = installMockBackend();
    backend.recordActivity('water', 'done');
    backend.recordActivity('water', 'done');
    const counts = await Promise.all([mergeActivityJournal(), mergeActivityJournal()]);
    expect(counts).toEqual([2, 0]);
    expect(readActivityStats().waterStreak).toBe(2);
  });

  it('leaves the statistics alone when the back end cannot be asked', async () => {
    const backend = installMockBackend();
    backend.recordActivity('water', 'done');
    backend.fail('take_activity_journal', 'no back end');
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(await mergeActivityJournal()).toBe(0);
    expect(error).toHaveBeenCalled();
    expect(readActivityStats().waterStreak).toBe(0);
    expect(localStorage.getItem(MERGED_SEQUENCE_KEY)).toBeNull();
  });
});
