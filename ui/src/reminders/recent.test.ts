import { describe, expect, it } from 'vitest';
import { parseDeskSources } from './desk_sources';
import { parsePauseState } from './pause';
import { parseRecentReminders, recentReminderOutcome, SKIP_REASON_TEXT } from './recent';
import type { RecentReminder } from './recent';

const entry = (fields: Partial<RecentReminder>): RecentReminder => ({
  kind: 'water',
  atMs: 1000,
  delivered: false,
  reason: null,
  ...fields,
});

describe('what the back end says about recent reminders, pauses and the desktop', () => {
  it('reads the recent list newest first, leaving out entries it cannot read', () => {
    const answer = [
      { kind: 'water', at_ms: 1000, delivered: true, reason: null },
      { kind: 'coffee', at_ms: 4000, delivered: true, reason: null },
      { kind: 'stand', at_ms: '3000', delivered: false, reason: 'away' },
      { kind: 'stand', at_ms: 2000, delivered: 'no', reason: 'away' },
      null,
      { kind: 'stand', at_ms: 3000, delivered: false, reason: 'away' },
    ];
    expect(parseRecentReminders(answer)).toEqual([
      entry({ kind: 'stand', atMs: 3000, reason: 'away' }),
      entry({ atMs: 1000, delivered: true }),
    ]);
    expect(parseRecentReminders({ entries: [] })).toBeNull();
    expect(parseRecentReminders([])).toEqual([]);
  });

  it('keeps at most 50', () => {
    const answer = Array.from({ length: 60 }, (_, i) => ({
      kind: 'water',
      at_ms: i,
      delivered: true,
      reason: null,
    }));
    const list = parseRecentReminders(answer)!;
    expect(list).toHaveLength(50);
    expect(list[0].atMs).toBe(59);
  });

  it.each([
    ...Object.entries(SKIP_REASON_TEXT).map(([reason, text]) => [entry({ reason }), text]),
    [entry({ delivered: true }), 'Delivered'],
    [entry({ reason: 'asleep' }), 'Not delivered'],
    [entry({ reason: 'toString' }), 'Not delivered'],
    [entry({}), 'Not delivered'],
  ] as [RecentReminder, string][])('%o reads "%s"', (reminder, text) => {
    expect(recentReminderOutcome(reminder)).toBe(text);
  });

  it('names every reason the back end gives in words', () => {
    expect(SKIP_REASON_TEXT).toEqual({
      not_shown: 'Not shown',
      off: 'Reminders off',
      quiet_hours: 'Quiet hours',
      snoozed: 'Snoozed',
      paused: 'Paused',
      outside_work_hours: 'Outside work hours',
      away: 'Away',
      do_not_disturb: 'Do Not Disturb',
      full_screen: 'Full screen',
    });
  });

  it.each([
    [
      { paused_until_ms: 5000, until_local: '14:30' },
      { pausedUntilMs: 5000, untilLocal: '14:30' },
    ],
    [
      { paused_until_ms: 5000, until_local: '2:30 PM' },
      { pausedUntilMs: 5000, untilLocal: null },
    ],
    [
      { paused_until_ms: null, until_local: null },
      { pausedUntilMs: null, untilLocal: null },
    ],
    [{ paused_until_ms: '5000', until_local: '14:30' }, null],
    [null, null],
  ])('reads the pause state %j', (answer, state) => {
    expect(parsePauseState(answer)).toEqual(state);
  });

  it.each([
    [
      { away: true, dnd: false, fullscreen: true },
      { away: true, dnd: false, fullscreen: true },
    ],
    [{ away: true, dnd: false }, null],
    [{ away: 1, dnd: false, fullscreen: true }, null],
    ['all', null],
  ])('reads the desktop sources %j', (answer, sources) => {
    expect(parseDeskSources(answer)).toEqual(sources);
  });
});
