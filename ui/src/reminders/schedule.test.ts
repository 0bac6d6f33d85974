import { describe, expect, it } from 'vitest';
import {
  clockWithDay,
  formatCountdown,
  nextScheduledKind,
  parseReminderSchedule,
  scheduleLine,
} from './schedule';
import type { KindSchedule } from './schedule';

const kind = (entry: Partial<KindSchedule>): KindSchedule => ({
  nextDueInSeconds: null,
  nextDueLocal: null,
  reason: 'scheduled',
  untilLocal: null,
  untilInSeconds: null,
  held: null,
  ...entry,
});

describe('reminder schedule', () => {
  it('reads the engine’s answer and refuses what is not a schedule', () => {
    const answer = {
      water: {
        next_due_in_seconds: 720,
        next_due_local: '09:06',
        reason: 'scheduled',
        until_local: null,
      },
      stand: { next_due_in_seconds: null, next_due_local: null, reason: 'off', until_local: null },
    };
    expect(parseReminderSchedule(answer)).toEqual({
      water: kind({ nextDueInSeconds: 720, nextDueLocal: '09:06' }),
      stand: kind({ reason: 'off' }),
    });
    expect(parseReminderSchedule(null)).toBeNull();
    expect(parseReminderSchedule({ water: answer.water })).toBeNull();
    expect(parseReminderSchedule({ ...answer, stand: { reason: 'later' } })).toBeNull();
    // A pause and the time outside work hours are schedules too, with their end.
    const held = parseReminderSchedule({
      water: { ...answer.stand, reason: 'paused', until_local: '14:30' },
      stand: { ...answer.stand, reason: 'outside_work_hours', until_local: '09:00' },
    });
    expect(held).toEqual({
      water: kind({ reason: 'paused', untilLocal: '14:30' }),
      stand: kind({ reason: 'outside_work_hours', untilLocal: '09:00' }),
    });
    // A bad field reads as unknown, not as a wrong time.
    const odd = parseReminderSchedule({
      ...answer,
      water: { ...answer.water, next_due_in_seconds: -4, next_due_local: '9h06' },
    });
    expect(odd?.water).toEqual(kind({}));
    // A reminder waiting for a desk condition; a condition this page does not know is none.
    const waiting = parseReminderSchedule({
      water: { ...answer.water, held: 'do_not_disturb' },
      stand: { ...answer.stand, held: 'lunch' },
    });
    expect(waiting?.water.held).toBe('do_not_disturb');
    expect(waiting?.stand.held).toBeNull();
  });

  it.each([
    [kind({ nextDueInSeconds: 720, nextDueLocal: '09:06' }), 0, 'Next water 9:06 AM · in 12 min'],
    // Three minutes after the answer the countdown has moved on.
    [kind({ nextDueInSeconds: 720, nextDueLocal: '09:06' }), 180, 'Next water 9:06 AM · in 9 min'],
    [
      kind({ nextDueInSeconds: 30, nextDueLocal: '09:06' }),
      0,
      'Next water 9:06 AM · in under a minute',
    ],
    [
      kind({ nextDueInSeconds: 30, nextDueLocal: '09:06' }),
      90,
      'Next water 9:06 AM · in under a minute',
    ],
    [
      kind({ reason: 'snoozed', nextDueInSeconds: 600, untilLocal: '08:31' }),
      0,
      'Snoozed until 8:31 AM',
    ],
    [kind({ reason: 'off' }), 0, 'Paused'],
    [kind({ reason: 'quiet_hours', untilLocal: '07:00' }), 0, 'Quiet until 7:00 AM'],
    [kind({ reason: 'paused', untilLocal: '14:30' }), 0, 'Paused until 2:30 PM'],
    [kind({ reason: 'paused' }), 0, 'Paused'],
    [kind({ reason: 'outside_work_hours', untilLocal: '09:00' }), 0, 'Work starts 9:00 AM'],
    [kind({ reason: 'outside_work_hours' }), 0, 'Outside work hours'],
    // A reminder that fell due waits for a desk condition, before the next one.
    [
      kind({ nextDueInSeconds: 720, nextDueLocal: '09:06', held: 'do_not_disturb' }),
      0,
      'Water waiting until Do Not Disturb ends',
    ],
    [
      kind({ reason: 'quiet_hours', untilLocal: '07:00', held: 'away' }),
      0,
      'Water waiting until you are back',
    ],
  ])('reads %o, %i s after the answer, as "%s"', (entry, after, text) => {
    expect(scheduleLine('water', entry, 1_000_000, 1_000_000 + after * 1000)).toBe(text);
  });

  it.each([
    // Friday 18:30, work hours Mon–Fri from 09:00: they start again on Monday.
    [
      kind({ reason: 'outside_work_hours', untilLocal: '09:00', untilInSeconds: 62.5 * 3600 }),
      'Work starts 9:00 AM on Mon, Mar 9',
    ],
    [
      kind({ reason: 'quiet_hours', untilLocal: '07:00', untilInSeconds: 12.5 * 3600 }),
      'Quiet until 7:00 AM tomorrow',
    ],
    [kind({ reason: 'paused', untilLocal: '20:30', untilInSeconds: 7200 }), 'Paused until 8:30 PM'],
  ])('names the day of an end that is not today: %o reads "%s"', (entry, text) => {
    const friday = new Date(2026, 2, 6, 18, 30).getTime();
    expect(scheduleLine('water', entry, friday, friday)).toBe(text);
  });

  it.each([
    [59, 'in under a minute'],
    [60, 'in 1 min'],
    [61, 'in 2 min'],
    [3540, 'in 59 min'],
    [3600, 'in 1 h'],
    [3900, 'in 1 h 5 min'],
  ])('counts %i seconds down as "%s"', (seconds, text) => {
    expect(formatCountdown(seconds)).toBe(text);
  });

  it('finds the reminder that comes first, none when neither counts down', () => {
    const soon = kind({ nextDueInSeconds: 60 });
    const later = kind({ nextDueInSeconds: 600 });
    expect(nextScheduledKind({ water: later, stand: soon })).toBe('stand');
    expect(nextScheduledKind({ water: soon, stand: soon })).toBe('water');
    expect(nextScheduledKind({ water: kind({ reason: 'off' }), stand: later })).toBe('stand');
    expect(
      nextScheduledKind({
        water: kind({ reason: 'snoozed', nextDueInSeconds: 5 }),
        stand: kind({ reason: 'off' }),
      }),
    ).toBeNull();
    expect(
      nextScheduledKind({
        water: soon,
        stand: kind({ nextDueInSeconds: 900, held: 'full_screen' }),
      }),
    ).toBe('stand');
    // A snoozed kind that comes first is not passed over for the other's countdown.
    const snoozed = (seconds: number) => kind({ reason: 'snoozed', nextDueInSeconds: seconds });
    expect(nextScheduledKind({ water: snoozed(300), stand: later })).toBeNull();
    expect(nextScheduledKind({ water: snoozed(900), stand: later })).toBe('stand');
  });

  it('names the day of an end by the calendar, also where summer time starts or ends 12 hours ahead', () => {
    const zone = process.env.TZ;
    process.env.TZ = 'Pacific/Auckland';
    try {
      const cases: Array<[Date, Date, string]> = [
        // The evening summer time began (+12 that morning, +13 the next).
        [new Date(2025, 8, 28, 21, 0), new Date(2025, 8, 29, 7, 0), '7:00 AM tomorrow'],
        // The evening it ended (+13, then +12).
        [new Date(2025, 3, 6, 21, 0), new Date(2025, 3, 7, 7, 0), '7:00 AM tomorrow'],
        [new Date(2025, 3, 6, 1, 0), new Date(2025, 3, 6, 7, 0), '7:00 AM'],
        [new Date(2025, 3, 5, 21, 0), new Date(2025, 3, 7, 7, 0), '7:00 AM on Mon, Apr 7'],
      ];
      for (const [now, end, text] of cases) expect(clockWithDay('7:00 AM', end, now)).toBe(text);
    } finally {
      if (zone === undefined) delete process.env.TZ;
      else process.env.TZ = zone;
    }
  });
});
