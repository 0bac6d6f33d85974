import { readActivitySummary, useActivityVersion } from '../../activity_stats';
import { getWaterEnabled, getWaterInterval } from '../../settings_store';
import { CustomInterval, ReminderPage, StatTile, WATER_INTERVAL_OPTIONS } from '../common';
import type { ReminderPageConfig } from '../common';

const CONFIG: ReminderPageConfig = {
  kind: 'water',
  sign: '💧',
  title: 'Water Reminder',
  subtitle: 'Stay hydrated throughout your day',
  switchTitle: 'Water Reminders',
  switchLineOn: "You'll receive gentle reminders to drink water",
  intervalTitle: 'Reminder Interval',
  intervalLine: 'How often should we remind you?',
  options: WATER_INTERVAL_OPTIONS,
  defaultInterval: 30,
  read: () => Promise.all([getWaterEnabled(), getWaterInterval()]),
  enabledSetting: 'waterEnabled',
  intervalSetting: 'waterInterval',
  failure: { enabled: 'Error updating water enabled:', interval: 'Error updating water interval:' },
};

function streakText(days: number): string {
  if (days === 0) return '--';
  return days === 1 ? '1 day' : `${days} days`;
}

function WaterStats({ now }: { now: number }) {
  // Drawn again as soon as a reminder is marked done or snoozed.
  useActivityVersion();
  const { water } = readActivitySummary(new Date(now));
  return (
    <>
      <StatTile value={water.today} caption="Today" tone="water" />
      <StatTile value={water.week} caption="This Week" tone="water" />
      <StatTile value={streakText(water.streak)} caption="Streak" tone="water" />
    </>
  );
}

/** Switches water reminders and picks how often they come. */
export function WaterReminderPage() {
  return (
    <ReminderPage
      config={CONFIG}
      slots={{
        middle: (state) => <CustomInterval {...state} />,
        stats: (now) => <WaterStats now={now} />,
      }}
    />
  );
}
