import { describe, expect, it } from 'vitest';
import { recordCompletion, recordSnooze } from './activity_stats';
import { activityExport, downloadActivity, exportFileName } from './export';

describe('activity export', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.spyOn(console, 'log').mockImplementation(() => {});
  });
  afterEach(() => vi.useRealTimers());

  function record() {
    vi.setSystemTime(new Date(2026, 2, 9, 9, 0));
    recordCompletion('water');
    recordSnooze('stand');
    vi.setSystemTime(new Date(2026, 2, 10, 15, 0));
    recordCompletion('water');
    recordCompletion('stand');
  }

  it('writes the history and the six statistics as JSON', () => {
    record();
    const data = JSON.parse(activityExport('json', new Date(2026, 2, 10, 16, 0)));
    expect(data.statistics).toEqual({
      water_streak: 2,
      stand_streak: 1,
      water_snooze_count: 0,
      stand_snooze_count: 1,
      last_water_completed: new Date(2026, 2, 10, 15, 0).toISOString(),
      last_stand_completed: new Date(2026, 2, 10, 15, 0).toISOString(),
    });
    expect(data.days).toEqual([
      { day: '2026-03-09', water: { done: 1, snoozed: 0 }, stand: { done: 0, snoozed: 1 } },
      { day: '2026-03-10', water: { done: 1, snoozed: 0 }, stand: { done: 1, snoozed: 0 } },
    ]);
  });

  it('writes the same as CSV: a day table, then a statistic table', () => {
    record();
    expect(activityExport('csv').split('\r\n')).toEqual([
      'day,water_done,water_snoozed,stand_done,stand_snoozed',
      '2026-03-09,1,0,0,1',
      '2026-03-10,1,0,1,0',
      '',
      'statistic,value',
      'water_streak,2',
      'stand_streak,1',
      'water_snooze_count,0',
      'stand_snooze_count,1',
      `last_water_completed,${new Date(2026, 2, 10, 15, 0).toISOString()}`,
      `last_stand_completed,${new Date(2026, 2, 10, 15, 0).toISOString()}`,
      '',
    ]);
  });

  it('exports empty tables when nothing was recorded, and names the file by day', () => {
    expect(activityExport('csv')).toContain('statistic,value\r\nwater_streak,0');
    expect(JSON.parse(activityExport('json')).days).toEqual([]);
    expect(exportFileName('csv', new Date(2026, 0, 5))).toBe('quorvil-activity-2026-01-05.csv');
  });

  it('hands the file to a download link', () => {
    const create = vi.fn(() => 'blob:quorvil/1');
    vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: create, revokeObjectURL: vi.fn() }));
    const clicked: HTMLAnchorElement[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      clicked.push(this);
    });
    vi.setSystemTime(new Date(2026, 2, 10));
    expect(downloadActivity('json')).toBe('quorvil-activity-2026-03-10.json');
    expect(clicked[0].download).toBe('quorvil-activity-2026-03-10.json');
    expect(clicked[0].href).toBe('blob:quorvil/1');
    expect(document.querySelector('a[download]')).toBeNull();
  });
});
