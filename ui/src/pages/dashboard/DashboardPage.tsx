import { m } from 'framer-motion';
import { useEffect, useState } from 'react';
import type { ReactNode } from 'react';
import {
  readActivityStats,
  readActivitySummary,
  readRecentDays,
  useActivityVersion,
} from '../../activity_stats';
import type { ActivityStats, ActivitySummary, DayRecord } from '../../activity_stats';
import {
  describeKindSchedule,
  nextScheduledKind,
  SCHEDULE_TICK_MS,
  scheduleLine,
  useReminderSchedule,
} from '../../reminders/schedule';
import type { ReceivedSchedule } from '../../reminders/schedule';
import { useReminderActivity } from '../../reminders/activity';
import { Icon, StatusDot, PageHeader } from '../../controls';
import type { IconName } from '../../controls';
import { useEntrance, useSettingChanges } from '../common';
import { PauseControls } from './PauseControls';
import { RecentReminders } from './RecentReminders';
import { WeekChart } from './WeekChart';
import { formatHeadingDate, formatStoredMoment, plural } from './format';
import { INITIAL_SETTINGS, readSettings, takeReadAhead } from './dashboard_data';
import type { DashboardSettings } from './dashboard_data';
import './dashboard.css';

export const DASHBOARD_REFRESH_MS = SCHEDULE_TICK_MS;

const INITIAL_STATS: ActivityStats = {
  waterStreak: 0,
  standStreak: 0,
  waterSnoozeCount: 0,
  standSnoozeCount: 0,
  lastWaterCompleted: null,
  lastStandCompleted: null,
};

interface Statistics {
  totals: ActivityStats;
  days: ActivitySummary | null;
  week: DayRecord[];
}

function readStatistics(now: Date): Statistics {
  return {
    totals: readActivityStats(),
    days: readActivitySummary(now),
    week: readRecentDays(7, now),
  };
}

function activeReminders({ waterEnabled, standEnabled }: DashboardSettings): string {
  if (waterEnabled && standEnabled) return 'Both';
  if (waterEnabled) return 'Water';
  if (standEnabled) return 'Stand';
  return 'None';
}

function Row({
  sign,
  label,
  value,
  tone,
}: {
  sign?: string;
  label: string;
  value: ReactNode;
  tone?: string;
}) {
  return (
    <div className="dash-row">
      <span className="dash-row__label">
        {sign && (
          <span className="dash-row__sign" aria-hidden="true">
            {sign}
          </span>
        )}
        {label}
      </span>
      <span className={`dash-row__value${tone ? ` dash-row__value--${tone}` : ''}`}>{value}</span>
    </div>
  );
}

function ReminderCard({
  kind,
  icon,
  title,
  enabled,
  interval,
  today,
  schedule,
  now,
}: {
  kind: 'water' | 'stand';
  icon: IconName;
  title: string;
  enabled: boolean;
  interval: number;
  today: number;
  schedule: ReceivedSchedule | null;
  now: number;
}) {
  // The engine's own answer decides what is running; the stored setting is
  // only the fallback while the engine has not answered.
  const entry = schedule?.schedule[kind] ?? null;
  const running = entry ? entry.reason !== 'off' : enabled;
  const text = entry ? describeKindSchedule(entry, schedule!.receivedAt, now) : null;
  const figure = running ? (text?.headline ?? 'On') : 'Paused';
  const countdown = running ? (text?.countdown ?? null) : null;
  const line = running ? `Every ${plural(interval, 'minute')}` : 'Enable to start reminders';
  return (
    <>
      <div className="dash-reminder__top">
        <span className={`dash-reminder__icon dash-reminder__icon--${kind}`}>
          <Icon name={icon} size={22} />
        </span>
        <StatusDot active={running} label={running ? `${title} on` : `${title} paused`} />
      </div>
      <h2 className="dash-card__title">{title}</h2>
      <p
        className={`dash-reminder__figure${running ? '' : ' dash-reminder__figure--paused'}${
          figure.length > 6 ? ' dash-reminder__figure--words' : ''
        }`}
      >
        {figure}
      </p>
      {countdown && <p className="dash-reminder__countdown">{countdown}</p>}
      <p className="dash-reminder__line">{line}</p>
      <div className="dash-reminder__foot">
        <span className="dash-reminder__foot-label">Today&apos;s Progress</span>
        <span className="dash-reminder__foot-value">
          <strong>{today}</strong> {today === 1 ? 'reminder done' : 'reminders done'}
        </span>
      </div>
    </>
  );
}

function NextUp({ schedule, now }: { schedule: ReceivedSchedule | null; now: number }) {
  let sign = '⏱️';
  let text: string;
  if (!schedule) {
    text = 'The reminder engine has not said yet';
  } else {
    const { water, stand } = schedule.schedule;
    const kind = nextScheduledKind(schedule.schedule);
    if (kind) {
      sign = kind === 'water' ? '💧' : '🧍';
      text = scheduleLine(kind, schedule.schedule[kind], schedule.receivedAt, now);
    } else if (water.reason === 'off' && stand.reason === 'off') {
      text = 'Both reminders are paused';
    } else if (water.reason === 'paused' && stand.reason === 'paused') {
      // One pause holds both; say it once.
      sign = '⏸️';
      text = describeKindSchedule(water, schedule.receivedAt, now).headline;
    } else {
      // The first to come is held back (snoozed, quiet): say how each stands.
      const kinds = (['water', 'stand'] as const).filter(
        (which) => schedule.schedule[which].reason !== 'off',
      );
      const parts = kinds.map(
        (which) =>
          `${which === 'water' ? 'Water' : 'Stand'}: ${scheduleLine(which, schedule.schedule[which], schedule.receivedAt, now)}`,
      );
      const night = kinds.every((which) =>
        ['quiet_hours', 'outside_work_hours'].includes(schedule.schedule[which].reason),
      );
      sign = night ? '🌙' : '⏱️';
      text = parts.join(' · ');
    }
  }
  return (
    <div className="dash-preview">
      <span className="dash-preview__sign" aria-hidden="true">
        {sign}
      </span>
      <p className="dash-preview__text">{text}</p>
    </div>
  );
}

/**
 * An at-a-glance summary of both reminders, the schedule and what the user
 * did. It changes nothing; statistics and the date refresh every minute while
 * the window is shown, and at once when it is shown again.
 */
export function DashboardPage() {
  // Read ahead while the page's script loaded (a cold window), or null.
  const [first] = useState(takeReadAhead);
  const [settings, setSettings] = useState(first?.settings ?? INITIAL_SETTINGS);
  const [stats, setStats] = useState<Statistics>(() =>
    first ? readStatistics(new Date()) : { totals: INITIAL_STATS, days: null, week: [] },
  );
  const [now, setNow] = useState(() => new Date());
  const schedule = useReminderSchedule(first?.schedule);
  const activity = useReminderActivity(first ?? undefined);
  const entrance = useEntrance();

  useEffect(() => {
    let live = true;
    readSettings()
      .then((read) => {
        if (!live) return;
        setSettings(read);
        setStats(readStatistics(new Date()));
      })
      .catch(() => {
        // The page keeps showing what it has.
      });
    return () => {
      live = false;
    };
  }, []);

  // A reminder switched from the tray shows here at once.
  useSettingChanges(() => {
    readSettings()
      .then(setSettings)
      .catch(() => {
        // The page keeps showing what it has.
      });
  });

  // The date and the statistics follow the schedule's minute tick, which runs
  // only while the window is seen and catches up at once when it is shown
  // again; the statistics also follow each reminder marked done or snoozed.
  const activityVersion = useActivityVersion();
  useEffect(() => {
    const moment = new Date(schedule.now);
    setNow(moment);
    setStats(readStatistics(moment));
  }, [schedule.now, activityVersion]);

  const { totals, days } = stats;
  const drawnAt = new Date(schedule.now);
  const lastWater =
    totals.lastWaterCompleted && formatStoredMoment(totals.lastWaterCompleted, drawnAt);
  const lastStand =
    totals.lastStandCompleted && formatStoredMoment(totals.lastStandCompleted, drawnAt);

  const cards: {
    key: string;
    className: string;
    name: string;
    label?: string;
    body: ReactNode;
  }[] = [
    {
      key: 'water',
      className: 'dash-card--reminder dash-card--water',
      name: 'Water Reminder',
      body: (
        <ReminderCard
          kind="water"
          icon="drop.fill"
          title="Water Reminder"
          enabled={settings.waterEnabled}
          interval={settings.waterInterval}
          today={days?.water.today ?? 0}
          schedule={schedule.received}
          now={schedule.now}
        />
      ),
    },
    {
      key: 'stand',
      className: 'dash-card--reminder dash-card--stand',
      name: 'Stand-Up Reminder',
      body: (
        <ReminderCard
          kind="stand"
          icon="figure.stand"
          title="Stand-Up Reminder"
          enabled={settings.standEnabled}
          interval={settings.standInterval}
          today={days?.stand.today ?? 0}
          schedule={schedule.received}
          now={schedule.now}
        />
      ),
    },
    {
      key: 'schedule',
      className: '',
      name: 'Schedule Status',
      label: 'Schedule Status',
      body: (
        <>
          <Row label="Active" value={activeReminders(settings)} />
          {settings.quietHoursEnabled && (
            <Row
              label="Quiet Hours"
              value={`${settings.quietHoursStart} - ${settings.quietHoursEnd}`}
            />
          )}
          {settings.workHoursEnabled && (
            <Row
              label="Work Hours"
              value={`${settings.workHoursStart} - ${settings.workHoursEnd}`}
            />
          )}
          <PauseControls pause={activity.pause} now={schedule.now} onChanged={activity.refresh} />
        </>
      ),
    },
    {
      key: 'streaks',
      className: '',
      name: 'Streaks',
      label: 'Streaks',
      body: (
        <>
          <Row sign="💧" label="Water" value={plural(days?.water.streak ?? 0, 'day')} />
          <Row sign="🧍" label="Stand" value={plural(days?.stand.streak ?? 0, 'day')} />
        </>
      ),
    },
    {
      key: 'totals',
      className: '',
      name: 'Done All Time',
      label: 'Done All Time',
      body: (
        <>
          <Row sign="💧" label="Water" value={totals.waterStreak} />
          <Row sign="🧍" label="Stand" value={totals.standStreak} />
        </>
      ),
    },
    {
      key: 'snoozed',
      className: '',
      name: 'Snoozed Today',
      label: 'Snoozed Today',
      body: (
        <>
          <Row sign="💧" label="Water" value={days?.water.snoozedToday ?? 0} tone="snoozed" />
          <Row sign="🧍" label="Stand" value={days?.stand.snoozedToday ?? 0} tone="snoozed" />
        </>
      ),
    },
    {
      key: 'next',
      className: '',
      name: 'Next Up',
      label: 'Next Up',
      body: <NextUp schedule={schedule.received} now={schedule.now} />,
    },
    {
      key: 'intervals',
      className: '',
      name: 'Intervals',
      label: 'Intervals',
      body: (
        <>
          <Row sign="💧" label="Water" value={`${settings.waterInterval}m`} />
          <Row sign="🧍" label="Stand" value={`${settings.standInterval}m`} />
        </>
      ),
    },
  ];
  if (lastWater || lastStand) {
    cards.push({
      key: 'last',
      className: '',
      name: 'Last Completed',
      label: 'Last Completed',
      body: (
        <>
          {lastWater && <Row sign="💧" label="Water" value={lastWater} />}
          {lastStand && <Row sign="🧍" label="Stand" value={lastStand} />}
        </>
      ),
    });
  }

  cards.push({
    key: 'recent',
    className: 'dash-card--wide',
    name: 'Recent Reminders',
    label: 'Recent Reminders',
    body: <RecentReminders entries={activity.recent} failed={activity.recentFailed} now={now} />,
  });

  cards.push({
    key: 'week',
    className: 'dash-card--wide',
    name: 'Last 7 Days',
    label: 'Last 7 Days',
    body: <WeekChart days={stats.week} />,
  });

  return (
    <div className="page dashboard">
      <PageHeader
        icon={<Icon name="squares.2x2" size={24} />}
        title="Dashboard"
        subtitle={formatHeadingDate(now)}
      />
      <div className="dash-grid">
        {cards.map((card, index) => (
          <m.section
            key={card.key}
            className={`q-card dash-card ${card.className}`}
            aria-label={card.name}
            {...entrance(index)}
          >
            {card.label && <h2 className="dash-card__title">{card.label}</h2>}
            {card.body}
          </m.section>
        ))}
      </div>
    </div>
  );
}
