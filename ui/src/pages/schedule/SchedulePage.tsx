import { m } from 'framer-motion';
import {
  getQuietHoursEnabled,
  getQuietHoursEnd,
  getQuietHoursStart,
  getSmartPauseEnabled,
} from '../../settings_store';
import { Icon, PageHeader } from '../../controls';
import {
  LoadFailureNotice,
  PageLoading,
  QuietHoursCard,
  readWorkHours,
  useEntrance,
  useLoadedSettings,
  WORK_HOURS_INITIAL,
  WorkHoursCard,
} from '../common';
import type { QuietHours } from '../common';
import { SmartPauseCard } from './SmartPauseCard';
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

async function readSmartPause(): Promise<{ enabled: boolean }> {
  return { enabled: await getSmartPauseEnabled() };
}

const FAILURE_LINE = 'Error loading schedule settings:';

/** Quiet hours, work hours and pausing while away or presenting. */
export function SchedulePage() {
  const [quiet, updateQuiet] = useLoadedSettings(readQuietHours, DEFAULTS, FAILURE_LINE);
  const [work, updateWork] = useLoadedSettings(readWorkHours, WORK_HOURS_INITIAL, FAILURE_LINE);
  const [smart, updateSmart] = useLoadedSettings(readSmartPause, { enabled: false }, FAILURE_LINE);
  const entrance = useEntrance();
  if (quiet.loading || work.loading || smart.loading) return <PageLoading sign="📅" />;

  return (
    <div className="page schedule-page">
      <PageHeader
        icon={<Icon name="calendar" size={24} />}
        title="Schedule"
        subtitle="Control when reminders are active"
      />
      {(quiet.failed || work.failed || smart.failed) && <LoadFailureNotice />}
      <m.div {...entrance(0)}>
        <QuietHoursCard
          quiet={quiet.values}
          onShow={updateQuiet}
          subtitle="Pause reminders during rest time"
          toggleLabel="Quiet Hours"
        />
      </m.div>
      <m.div {...entrance(1)}>
        <WorkHoursCard work={work.values} onShow={updateWork} toggleLabel="Work Hours" />
      </m.div>
      <m.div {...entrance(2)}>
        <SmartPauseCard
          enabled={smart.values.enabled}
          onShow={(enabled) => updateSmart({ enabled })}
        />
      </m.div>
    </div>
  );
}
