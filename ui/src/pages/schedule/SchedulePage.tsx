import { motion } from 'framer-motion';
import {
  changeReminderSetting,
  getQuietHoursEnabled,
  getQuietHoursEnd,
  getQuietHoursStart,
} from '../../settings_store';
import { Icon } from '../../shell';
import { Card, CardHeader, Input, Toggle } from '../../shell/controls';
import {
  LoadFailureNotice,
  PageHeader,
  PageLoading,
  useEntrance,
  useLoadedSettings,
} from '../common';
import './schedule.css';

interface QuietHours {
  enabled: boolean;
  start: string;
  end: string;
}

const DEFAULTS: QuietHours = { enabled: true, start: '22:00', end: '07:00' };

async function readQuietHours(): Promise<QuietHours> {
  const [enabled, start, end] = await Promise.all([
    getQuietHoursEnabled(),
    getQuietHoursStart(),
    getQuietHoursEnd(),
  ]);
  return { enabled, start, end };
}

/** The line beneath the quiet-hours fields; the times appear exactly as stored. */
export function quietHoursLine(start: string, end: string): string {
  return `Reminders will be paused from ${start} to ${end}`;
}

/** Sets the quiet hours; the work-hours and smart-schedule cards are previews. */
export function SchedulePage() {
  const [loaded, update] = useLoadedSettings(
    readQuietHours,
    DEFAULTS,
    'Error loading schedule settings:',
  );
  const entrance = useEntrance();
  if (loaded.loading) return <PageLoading sign="📅" />;
  const { enabled, start, end } = loaded.values;

  const toggle = () =>
    changeReminderSetting('quietHoursEnabled', !enabled, (value) =>
      update({ enabled: value }),
    ).catch((error: unknown) => console.error('Error updating quiet hours enabled:', error));
  const changeStart = (time: string) =>
    changeReminderSetting('quietHoursStart', time, (value) => update({ start: value })).catch(
      (error: unknown) => console.error('Error updating quiet hours start:', error),
    );
  const changeEnd = (time: string) =>
    changeReminderSetting('quietHoursEnd', time, (value) => update({ end: value })).catch(
      (error: unknown) => console.error('Error updating quiet hours end:', error),
    );

  return (
    <div className="page schedule-page">
      <PageHeader
        sign={<Icon name="calendar" size={24} />}
        title="Schedule"
        subtitle="Control when reminders are active"
      />
      {loaded.failed && <LoadFailureNotice />}
      <motion.div {...entrance(0)}>
        <Card>
          <CardHeader
            icon="🌙"
            title="Quiet Hours"
            subtitle="Pause reminders during rest time"
            action={<Toggle checked={enabled} onChange={toggle} label="Quiet Hours" />}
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
          {enabled && <p className="schedule-status">{quietHoursLine(start, end)}</p>}
        </Card>
      </motion.div>
      <motion.div {...entrance(1)}>
        <Card className="is-dimmed preview-card" aria-disabled="true">
          <CardHeader icon="💼" title="Work Hours" subtitle="Only remind during work hours" />
          <div className="time-fields">
            <Input type="time" label="Start" value="09:00" disabled readOnly />
            <Input type="time" label="End" value="18:00" disabled readOnly />
          </div>
        </Card>
      </motion.div>
      <motion.div {...entrance(2)}>
        <Card className="preview-card">
          <CardHeader icon="🧠" title="Smart Schedule" subtitle="AI-powered adaptive reminders" />
          <p className="schedule-note">
            Learns your patterns and adjusts reminder timing automatically
          </p>
        </Card>
      </motion.div>
    </div>
  );
}
