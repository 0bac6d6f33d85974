import { changeReminderSetting } from '../../settings_store';
import { Card, CardHeader, Input, Toggle } from '../../controls';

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
  const toggle = (on: boolean) =>
    changeReminderSetting('quietHoursEnabled', on, (value) => onShow({ enabled: value })).catch(
      (error: unknown) => console.error('Error updating quiet hours enabled:', error),
    );
  const changeStart = (time: string) =>
    changeReminderSetting('quietHoursStart', time, (value) => onShow({ start: value })).catch(
      (error: unknown) => console.error('Error updating quiet hours start:', error),
    );
  const changeEnd = (time: string) =>
    changeReminderSetting('quietHoursEnd', time, (value) => onShow({ end: value })).catch(
      (error: unknown) => console.error('Error updating quiet hours end:', error),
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
    </Card>
  );
}
