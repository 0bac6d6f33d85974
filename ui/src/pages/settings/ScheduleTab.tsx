import { applyStartAtLogin } from '../../login_item';
import {
  changeReminderSetting,
  getQuietHoursEnabled,
  getQuietHoursEnd,
  getQuietHoursStart,
  getStartAtLogin,
} from '../../settings_store';
import { Card, CardHeader, Input, LoadingState, Section, Toggle } from '../../shell/controls';
import { useLoadedSettings } from '../common';
import { quietHoursLine } from '../schedule';

interface ScheduleValues {
  quietHoursEnabled: boolean;
  quietHoursStart: string;
  quietHoursEnd: string;
  startAtLogin: boolean;
}

const DEFAULTS: ScheduleValues = {
  quietHoursEnabled: true,
  quietHoursStart: '22:00',
  quietHoursEnd: '07:00',
  startAtLogin: true,
};

async function readScheduleValues(): Promise<ScheduleValues> {
  const [quietHoursEnabled, quietHoursStart, quietHoursEnd, startAtLogin] = await Promise.all([
    getQuietHoursEnabled(),
    getQuietHoursStart(),
    getQuietHoursEnd(),
    getStartAtLogin(),
  ]);
  return { quietHoursEnabled, quietHoursStart, quietHoursEnd, startAtLogin };
}

export function ScheduleTab() {
  const [loaded, update] = useLoadedSettings(
    readScheduleValues,
    DEFAULTS,
    'Error loading schedule settings:',
  );
  if (loaded.loading) return <LoadingState message="Loading settings..." />;
  const values = loaded.values;
  const quiet = values.quietHoursEnabled;

  const toggleQuietHours = (on: boolean) =>
    changeReminderSetting('quietHoursEnabled', on, (shown) =>
      update({ quietHoursEnabled: shown }),
    ).catch((error: unknown) => console.error('Error updating quiet hours enabled:', error));
  const changeStart = (time: string) =>
    changeReminderSetting('quietHoursStart', time, (shown) =>
      update({ quietHoursStart: shown }),
    ).catch((error: unknown) => console.error('Error updating quiet hours start:', error));
  const changeEnd = (time: string) =>
    changeReminderSetting('quietHoursEnd', time, (shown) => update({ quietHoursEnd: shown })).catch(
      (error: unknown) => console.error('Error updating quiet hours end:', error),
    );
  const toggleStartAtLogin = (on: boolean) => {
    update({ startAtLogin: on });
    applyStartAtLogin(on).catch((error: unknown) =>
      console.error('Error updating start at login:', error),
    );
  };

  return (
    <Section
      title="Schedule Settings"
      description="Configure when reminders should be active and set quiet hours."
    >
      <div className="settings-cards">
        <Card>
          <CardHeader
            icon="🌙"
            title="Quiet Hours"
            subtitle="Pause reminders during these hours"
            action={
              <Toggle checked={quiet} onChange={toggleQuietHours} label="Toggle quiet hours" />
            }
          />
          <div className={`time-fields${quiet ? '' : ' is-dimmed'}`}>
            <Input
              type="time"
              label="Start Time"
              value={values.quietHoursStart}
              disabled={!quiet}
              onChange={(event) => void changeStart(event.target.value)}
            />
            <Input
              type="time"
              label="End Time"
              value={values.quietHoursEnd}
              disabled={!quiet}
              onChange={(event) => void changeEnd(event.target.value)}
            />
          </div>
          {quiet && (
            <p className="settings-muted">
              {quietHoursLine(values.quietHoursStart, values.quietHoursEnd)}
            </p>
          )}
        </Card>
        <Card>
          <CardHeader
            icon="🚀"
            title="Start at Login"
            subtitle="Launch Quorvil automatically when you log in"
            action={
              <Toggle
                checked={values.startAtLogin}
                onChange={toggleStartAtLogin}
                label="Toggle start at login"
              />
            }
          />
        </Card>
      </div>
    </Section>
  );
}
