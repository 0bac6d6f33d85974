import { readActivitySummary, useActivityVersion } from '../../activity_stats';
import { getStandEnabled, getStandInterval } from '../../settings_store';
import { Card, CardHeader } from '../../controls';
import { ReminderPage, STAND_INTERVAL_OPTIONS, StatTile } from '../common';
import type { ReminderPageConfig } from '../common';

export const BREAK_IDEAS = [
  { sign: '🚶', title: 'Take a short walk', line: '2-3 minutes' },
  { sign: '🧘', title: 'Stretch your body', line: '1-2 minutes' },
  { sign: '👀', title: 'Rest your eyes', line: '20-20-20 rule' },
  { sign: '🌬️', title: 'Deep breathing', line: '5 breaths' },
] as const;

const CONFIG: ReminderPageConfig = {
  kind: 'stand',
  sign: '🧍',
  title: 'Stand-Up Reminder',
  subtitle: 'Take regular breaks to stretch and move',
  switchTitle: 'Stand-Up Reminders',
  switchLineOn: "You'll receive reminders to take a break",
  intervalTitle: 'Break Interval',
  intervalLine: 'How often should we remind you to stand?',
  options: STAND_INTERVAL_OPTIONS,
  defaultInterval: 60,
  read: () => Promise.all([getStandEnabled(), getStandInterval()]),
  enabledSetting: 'standEnabled',
  intervalSetting: 'standInterval',
  failure: { enabled: 'Error updating stand enabled:', interval: 'Error updating stand interval:' },
};

/** The mean time between today's stand completions, such as 45m or 1h 20m. */
export function formatSittingTime(minutes: number | null): string {
  if (minutes === null) return '--';
  const rounded = Math.round(minutes);
  if (rounded < 60) return `${rounded}m`;
  const rest = rounded % 60;
  return rest === 0 ? `${rounded / 60}h` : `${Math.floor(rounded / 60)}h ${rest}m`;
}

function BreakIdeas() {
  return (
    <Card>
      <CardHeader title="Quick Break Ideas" />
      <ul className="break-ideas">
        {BREAK_IDEAS.map((idea) => (
          <li key={idea.title} className="break-idea">
            <span className="break-idea__sign" aria-hidden="true">
              {idea.sign}
            </span>
            <span>
              <span className="break-idea__title">{idea.title}</span>
              <span className="break-idea__line">{idea.line}</span>
            </span>
          </li>
        ))}
      </ul>
    </Card>
  );
}

function StandStats({ now }: { now: number }) {
  // Drawn again as soon as a reminder is marked done or snoozed.
  useActivityVersion();
  const { stand } = readActivitySummary(new Date(now));
  return (
    <>
      <StatTile value={stand.today} caption="Today" tone="stand" />
      <StatTile value={stand.week} caption="This Week" tone="stand" />
      <StatTile
        value={formatSittingTime(stand.averageGapMinutes)}
        caption="Avg. Sitting"
        tone="stand"
      />
    </>
  );
}

/** Switches stand-up reminders, picks how often they come, and suggests breaks. */
export function StandReminderPage() {
  return (
    <ReminderPage
      config={CONFIG}
      slots={{
        middle: () => <BreakIdeas />,
        stats: (now) => <StandStats now={now} />,
      }}
    />
  );
}
