import { m } from 'framer-motion';
import { getQuietHoursEnabled, getQuietHoursEnd, getQuietHoursStart } from '../../settings_store';
import { Icon, Card, CardHeader, Input, PageHeader } from '../../controls';
import {
  LoadFailureNotice,
  PageLoading,
  QuietHoursCard,
  useEntrance,
  useLoadedSettings,
} from '../common';
import type { QuietHours } from '../common';
import './schedule.css';

const DEFAULTS: QuietHours = { enabled: true, start: '22:00', end: '07:00' };

async function readQuietHours(): Promise<QuietHours> {
  const [enabled, start, end] = await Promise.all([
    getQuietHoursEnabled(),
    getQuietHoursStart(),
    getQuietHoursEnd(),
  ]);
  return { enabled, start, end };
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

  return (
    <div className="page schedule-page">
      <PageHeader
        icon={<Icon name="calendar" size={24} />}
        title="Schedule"
        subtitle="Control when reminders are active"
      />
      {loaded.failed && <LoadFailureNotice />}
      <m.div {...entrance(0)}>
        <QuietHoursCard
          quiet={loaded.values}
          onShow={update}
          subtitle="Pause reminders during rest time"
          toggleLabel="Quiet Hours"
        />
      </m.div>
      <m.div {...entrance(1)}>
        <Card className="is-dimmed preview-card" aria-disabled="true">
          <CardHeader icon="💼" title="Work Hours" subtitle="Only remind during work hours" />
          <div className="time-fields">
            <Input type="time" label="Start" value="09:00" disabled readOnly />
            <Input type="time" label="End" value="18:00" disabled readOnly />
          </div>
        </Card>
      </m.div>
      <m.div {...entrance(2)}>
        <Card className="preview-card">
          <CardHeader icon="🧠" title="Smart Schedule" subtitle="AI-powered adaptive reminders" />
          <p className="schedule-note">
            Learns your patterns and adjusts reminder timing automatically
          </p>
        </Card>
      </m.div>
    </div>
  );
}
