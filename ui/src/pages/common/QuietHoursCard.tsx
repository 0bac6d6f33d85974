import { applyReminderChange } from '../../settings_store';
import type { ReminderSettingName, ReminderSettingValue } from '../../settings_store';
import { Card, CardHeader, Input, Toggle } from '../../controls';
import { SaveNotice, useSaveNotice } from './SaveNotice';

/** Quiet hours as the schedule page and the settings page show them. */

export interface QuietHours {
  enabled: boolean;
  start: string;
  end: string;
}

/** The line beneath the quiet-hours fields; the times appear exactly as stored. */
export function quietHoursLine(start: string, end: string): string {
  return `Reminders will be paused from ${start} to ${end}`;
}

/**
 * The switch and the two time fields. Each change is shown at once (through
 * `onShow`), stored, then sent; the time fields send every value they report.
 */
export function QuietHoursCard({
  quiet,
  onShow,
  subtitle,
  toggleLabel,
}: {
  quiet: QuietHours;
  onShow: (change: Partial<QuietHours>) => void;
  subtitle: string;
  toggleLabel: string;
}) {
  const { enabled, start, end } = quiet;
  const { notice, report, dismiss } = useSaveNotice();
  const change = <N extends ReminderSettingName>(
    name: N,
    value: ReminderSettingValue<N>,
    previous: ReminderSettingValue<N>,
    field: keyof QuietHours,
    what: string,
    line: string,
  ) =>
    applyReminderChange(name, value, previous, (shown) => onShow({ [field]: shown })).then(
      (outcome) => {
        if (outcome.ok) return;
        console.error(line, outcome.error);
        report(what, outcome);
      },
    );
  const toggle = (on: boolean) =>
    change(
      'quietHoursEnabled',
      on,
      enabled,
      'enabled',
      'quiet hours',
      'Error updating quiet hours enabled:',
    );
  const changeStart = (time: string) =>
    change(
      'quietHoursStart',
      time,
      start,
      'start',
      'the quiet hours start',
      'Error updating quiet hours start:',
    );
  const changeEnd = (time: string) =>
    change(
      'quietHoursEnd',
      time,
      end,
      'end',
      'the quiet hours end',
      'Error updating quiet hours end:',
    );
  return (
    <Card>
      <CardHeader
        icon="🌙"
        title="Quiet Hours"
        subtitle={subtitle}
        action={<Toggle checked={enabled} onChange={(on) => void toggle(on)} label={toggleLabel} />}
      />
      <div className={`time-fields${enabled ? '' : ' is-dimmed'}`}>
        <Input
          type="time"
          label="Start Time"
          value={start}
          disabled={!enabled}
          onChange={(event) => void changeStart(event.target.value)}
        />
        <Input
          type="time"
          label="End Time"
          value={end}
          disabled={!enabled}
          onChange={(event) => void changeEnd(event.target.value)}
        />
      </div>
      {enabled && <p className="quiet-hours-line">{quietHoursLine(start, end)}</p>}
      <SaveNotice notice={notice} onDismiss={dismiss} />
    </Card>
  );
}
