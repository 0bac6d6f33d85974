import { useId, useState } from 'react';
import {
  applyReminderChange,
  getWorkDays,
  getWorkHoursEnabled,
  getWorkHoursEnd,
  getWorkHoursStart,
  isClockText,
  WEEK_DAYS,
  WORK_HOURS_DEFAULTS,
} from '../../settings_store';
import type { ReminderSettingName, ReminderSettingValue, WeekDay } from '../../settings_store';
import { Card, CardHeader, Input, Toggle } from '../../controls';
import { SaveNotice, useSaveNotice } from './SaveNotice';

/** Work hours as the schedule page and the settings page show them. */

export interface WorkHours {
  enabled: boolean;
  start: string;
  end: string;
  days: WeekDay[];
}

export const WORK_HOURS_INITIAL: WorkHours = {
  enabled: WORK_HOURS_DEFAULTS.ENABLED,
  start: WORK_HOURS_DEFAULTS.START,
  end: WORK_HOURS_DEFAULTS.END,
  days: [...WORK_HOURS_DEFAULTS.DAYS],
};

export async function readWorkHours(): Promise<WorkHours> {
  const [enabled, start, end, days] = await Promise.all([
    getWorkHoursEnabled(),
    getWorkHoursStart(),
    getWorkHoursEnd(),
    getWorkDays(),
  ]);
  return { enabled, start, end, days };
}

const DAY_NAMES: Record<WeekDay, [short: string, long: string]> = {
  mon: ['Mon', 'Monday'],
  tue: ['Tue', 'Tuesday'],
  wed: ['Wed', 'Wednesday'],
  thu: ['Thu', 'Thursday'],
  fri: ['Fri', 'Friday'],
  sat: ['Sat', 'Saturday'],
  sun: ['Sun', 'Sunday'],
};

/** "Mon–Fri", "Mon, Wed, Fri", "Mon–Wed, Sat, Sun", "every day". */
export function dayRangeText(days: readonly WeekDay[]): string {
  if (days.length === WEEK_DAYS.length) return 'every day';
  const runs: WeekDay[][] = [];
  for (const day of WEEK_DAYS) {
    if (!days.includes(day)) continue;
    const last = runs.at(-1);
    const previous = WEEK_DAYS[WEEK_DAYS.indexOf(day) - 1];
    if (last && last.at(-1) === previous) last.push(day);
    else runs.push([day]);
  }
  return runs
    .flatMap((run) =>
      run.length >= 3
        ? [`${DAY_NAMES[run[0]][0]}–${DAY_NAMES[run.at(-1)!][0]}`]
        : run.map((day) => DAY_NAMES[day][0]),
    )
    .join(', ');
}

/** The line beneath the work-hours fields while they are on. */
export function workHoursLine({ start, end, days }: WorkHours): string {
  if (days.length === 0) {
    return 'No working days are chosen, so no reminders come while work hours are on.';
  }
  const on = dayRangeText(days);
  // The same start and end: the working days have no hours off.
  if (start === end) {
    return on === 'every day'
      ? 'Reminders come all day, every day.'
      : `Reminders come all day on ${on}.`;
  }
  if (isClockText(start) && isClockText(end) && end < start) {
    return `Reminders come only from ${start} on ${on} to ${end} the next morning.`;
  }
  return `Reminders come only from ${start} to ${end} on ${on}.`;
}

type WorkSetting = 'workHoursEnabled' | 'workHoursStart' | 'workHoursEnd' | 'workDays';

const FIELDS: Record<WorkSetting, { field: keyof WorkHours; what: string; line: string }> = {
  workHoursEnabled: {
    field: 'enabled',
    what: 'work hours',
    line: 'Error updating work hours enabled:',
  },
  workHoursStart: {
    field: 'start',
    what: 'the work hours start',
    line: 'Error updating work hours start:',
  },
  workHoursEnd: {
    field: 'end',
    what: 'the work hours end',
    line: 'Error updating work hours end:',
  },
  workDays: { field: 'days', what: 'the working days', line: 'Error updating work days:' },
};

/**
 * The work-hours switch, start and end times and working days. Each change
 * is shown at once (through `onShow`), stored, then sent. A time field that
 * holds no complete time (cleared, or half typed) is shown but neither
 * stored nor sent, so the store and the reminders keep the last whole time.
 */
export function WorkHoursCard({
  work,
  onShow,
  toggleLabel,
}: {
  work: WorkHours;
  onShow: (change: Partial<WorkHours>) => void;
  toggleLabel: string;
}) {
  const { enabled, start, end, days } = work;
  const { notice, report, dismiss } = useSaveNotice();
  const daysLabel = useId();
  // The last whole times shown, which the store and the reminders keep
  // while a field is cleared or half typed: the line tells of those.
  const [whole, setWhole] = useState({ start, end });
  const inForce = {
    start: isClockText(start) ? start : whole.start,
    end: isClockText(end) ? end : whole.end,
  };
  if (inForce.start !== whole.start || inForce.end !== whole.end) setWhole(inForce);

  function change<N extends WorkSetting & ReminderSettingName>(
    name: N,
    value: ReminderSettingValue<N>,
    previous: ReminderSettingValue<N>,
  ) {
    const { field, what, line } = FIELDS[name];
    void applyReminderChange(name, value, previous, (shown) => onShow({ [field]: shown })).then(
      (outcome) => {
        if (outcome.ok) return;
        console.error(line, outcome.error);
        report(what, outcome);
      },
    );
  }

  const changeTime = (name: 'workHoursStart' | 'workHoursEnd', text: string, previous: string) => {
    if (isClockText(text)) change(name, text, previous);
    else onShow({ [FIELDS[name].field]: text });
  };

  const toggleDay = (day: WeekDay) => {
    const next = days.includes(day)
      ? days.filter((chosen) => chosen !== day)
      : WEEK_DAYS.filter((each) => each === day || days.includes(each));
    change('workDays', next, days);
  };

  return (
    <Card>
      <CardHeader
        icon="💼"
        title="Work Hours"
        subtitle="Only remind during work hours"
        action={
          <Toggle
            checked={enabled}
            onChange={(on) => change('workHoursEnabled', on, enabled)}
            label={toggleLabel}
          />
        }
      />
      <div className={`work-hours${enabled ? '' : ' is-dimmed'}`}>
        <div className="time-fields">
          <Input
            type="time"
            label="Start"
            value={start}
            disabled={!enabled}
            onChange={(event) => changeTime('workHoursStart', event.target.value, start)}
          />
          <Input
            type="time"
            label="End"
            value={end}
            disabled={!enabled}
            onChange={(event) => changeTime('workHoursEnd', event.target.value, end)}
          />
        </div>
        <p className="work-days__label" id={daysLabel}>
          Working days
        </p>
        <div className="work-days" role="group" aria-labelledby={daysLabel}>
          {WEEK_DAYS.map((day) => {
            const chosen = days.includes(day);
            return (
              <button
                key={day}
                type="button"
                className={`q-option work-days__day${chosen ? ' q-option--selected' : ''}`}
                aria-pressed={chosen}
                title={DAY_NAMES[day][1]}
                disabled={!enabled}
                onClick={() => toggleDay(day)}
              >
                {DAY_NAMES[day][0]}
              </button>
            );
          })}
        </div>
      </div>
      {enabled && <p className="quiet-hours-line">{workHoursLine({ ...work, ...inForce })}</p>}
      <SaveNotice notice={notice} onDismiss={dismiss} />
    </Card>
  );
}
