import { applyStartAtLogin, loginItemNotFollowedText } from '../../login_item';
import {
  getQuietHoursEnabled,
  getQuietHoursEnd,
  getQuietHoursStart,
  getStartAtLogin,
} from '../../settings_store';
import { Card, CardHeader, LoadingState, Section, Toggle } from '../../controls';
import {
  QuietHoursCard,
  readWorkHours,
  SaveNotice,
  useLoadedSettings,
  useSaveNotice,
  WORK_HOURS_INITIAL,
  WorkHoursCard,
} from '../common';
import type { QuietHours } from '../common';

interface ScheduleValues extends QuietHours {
  startAtLogin: boolean;
}

const DEFAULTS: ScheduleValues = {
  enabled: true,
  start: '22:00',
  end: '07:00',
  startAtLogin: true,
};

async function readScheduleValues(): Promise<ScheduleValues> {
  const [enabled, start, end, startAtLogin] = await Promise.all([
    getQuietHoursEnabled(),
    getQuietHoursStart(),
    getQuietHoursEnd(),
    getStartAtLogin(),
  ]);
  return { enabled, start, end, startAtLogin };
}

export function ScheduleTab() {
  const [loaded, update] = useLoadedSettings(
    readScheduleValues,
    DEFAULTS,
    'Error loading schedule settings:',
  );
  const [work, updateWork] = useLoadedSettings(
    readWorkHours,
    WORK_HOURS_INITIAL,
    'Error loading schedule settings:',
  );
  const { notice, report, tell, dismiss } = useSaveNotice();
  if (loaded.loading || work.loading) return <LoadingState message="Loading settings..." />;
  const values = loaded.values;
  const toggleStartAtLogin = (on: boolean) => {
    const before = values.startAtLogin;
    update({ startAtLogin: on });
    applyStartAtLogin(on).then(
      (followed) => {
        if (followed) return;
        tell(loginItemNotFollowedText(on));
      },
      (error: unknown) => {
        console.error('Error updating start at login:', error);
        update({ startAtLogin: before });
        report('start at login', { ok: false, stage: 'store', error });
      },
    );
  };

  return (
    <Section
      title="Schedule Settings"
      description="Configure when reminders should be active and set quiet hours."
    >
      <div className="settings-cards">
        <QuietHoursCard
          quiet={values}
          onShow={update}
          subtitle="Pause reminders during these hours"
          toggleLabel="Toggle quiet hours"
        />
        <WorkHoursCard work={work.values} onShow={updateWork} toggleLabel="Toggle work hours" />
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
          <SaveNotice notice={notice} onDismiss={dismiss} />
        </Card>
      </div>
    </Section>
  );
}
