import { m } from 'framer-motion';
import { useState } from 'react';
import type { ReactNode } from 'react';
import { applyReminderChange } from '../../settings_store';
import { Card, CardHeader, OptionGrid, Toggle, PageHeader } from '../../controls';
import type { GridOption } from '../../controls';
import { scheduleLine, useReminderSchedule } from '../../reminders/schedule';
import { useLoadedSettings } from './load_settings';
import { useEntrance } from './motion';
import { LoadFailureNotice, PageLoading } from './PageParts';
import { SaveNotice, useSaveNotice } from './SaveNotice';

/**
 * The shared frame of the water and stand pages: a switch and an interval
 * choice, each change shown at once, then stored, then sent to the engine.
 */

export interface ReminderPageConfig {
  kind: 'water' | 'stand';
  sign: string;
  title: string;
  subtitle: string;
  switchTitle: string;
  switchLineOn: string;
  intervalTitle: string;
  intervalLine: string;
  options: readonly GridOption<number>[];
  defaultInterval: number;
  read: () => Promise<[boolean, number]>;
  enabledSetting: 'waterEnabled' | 'standEnabled';
  intervalSetting: 'waterInterval' | 'standInterval';
  /** The console lines of a failed change. */
  failure: { enabled: string; interval: string };
}

export interface ReminderPageSlots {
  /** The card after the interval card; gets the reminder's state. */
  middle: (state: ReminderPageState) => ReactNode;
  /**
   * The quick stats card's tiles, drawn for a moment: the page's minute tick
   * and each schedule change (a reminder done or snoozed) draw them again.
   */
  stats: (now: number) => ReactNode;
}

export interface ReminderPageState {
  enabled: boolean;
  interval: number;
  chooseInterval: (minutes: number) => void;
}

export function ReminderPage({
  config,
  slots,
}: {
  config: ReminderPageConfig;
  slots: ReminderPageSlots;
}) {
  const [loaded, update] = useLoadedSettings(
    async () => {
      const [enabled, interval] = await config.read();
      return { enabled, interval };
    },
    { enabled: true, interval: config.defaultInterval },
    `Error loading ${config.kind} reminder settings:`,
  );
  const entrance = useEntrance();
  const schedule = useReminderSchedule();
  const { notice, report, dismiss } = useSaveNotice();
  const { enabled, interval } = loaded.values;

  if (loaded.loading) return <PageLoading sign={config.sign} />;

  const toggle = () => {
    void applyReminderChange(config.enabledSetting, !enabled, enabled, (value) =>
      update({ enabled: value }),
    ).then((outcome) => {
      if (outcome.ok) return;
      console.error(config.failure.enabled, outcome.error);
      report(`${config.switchTitle.toLowerCase()}`, outcome);
    });
  };
  const chooseInterval = (minutes: number) => {
    void applyReminderChange(config.intervalSetting, minutes, interval, (value) =>
      update({ interval: value }),
    ).then((outcome) => {
      if (outcome.ok) return;
      console.error(config.failure.interval, outcome.error);
      report(`the ${config.intervalTitle.toLowerCase()}`, outcome);
    });
  };
  const lineId = `${config.kind}-switch-line`;

  return (
    <div className={`page reminder-page reminder-page--${config.kind}`}>
      <PageHeader icon={config.sign} title={config.title} subtitle={config.subtitle} />
      {loaded.failed && <LoadFailureNotice />}
      <SaveNotice notice={notice} onDismiss={dismiss} />
      <m.div {...entrance(0)}>
        <Card>
          <CardHeader
            title={config.switchTitle}
            subtitle={
              <span id={lineId}>
                {enabled ? config.switchLineOn : 'Reminders are currently paused'}
              </span>
            }
            action={
              <Toggle
                checked={enabled}
                onChange={toggle}
                label={config.switchTitle}
                describedBy={lineId}
              />
            }
          />
          {schedule.received && (
            <p className="reminder-page__next">
              {scheduleLine(
                config.kind,
                schedule.received.schedule[config.kind],
                schedule.received.receivedAt,
                schedule.now,
              )}
            </p>
          )}
        </Card>
      </m.div>
      <m.div {...entrance(1)}>
        <Card className={enabled ? undefined : 'is-dimmed'} aria-disabled={!enabled}>
          <CardHeader title={config.intervalTitle} subtitle={config.intervalLine} />
          <div className="reminder-page__options">
            <OptionGrid
              options={config.options}
              value={interval}
              onChange={chooseInterval}
              disabled={!enabled}
              variant={config.kind}
              label={config.intervalTitle}
            />
          </div>
        </Card>
      </m.div>
      <m.div {...entrance(2)}>{slots.middle({ enabled, interval, chooseInterval })}</m.div>
      <m.div {...entrance(3)}>
        <Card>
          <CardHeader title="Quick Stats" />
          <div className="stat-tiles">{slots.stats(schedule.now)}</div>
        </Card>
      </m.div>
    </div>
  );
}

export const CUSTOM_INTERVAL = { min: 5, max: 120, step: 5 } as const;

/**
 * A range from 5 to 120 minutes that shows its value while it moves and, when
 * released, stores and sends it like any interval choice. It follows the
 * interval held, so a preset click moves it too.
 */
export function CustomInterval({ enabled, interval, chooseInterval }: ReminderPageState) {
  // The position being dragged, kept only while the interval it started from holds.
  const [draft, setDraft] = useState<{ value: number; from: number } | null>(null);
  const moving = draft !== null && draft.from === interval ? draft.value : null;
  const clamp = (value: number) =>
    Math.min(CUSTOM_INTERVAL.max, Math.max(CUSTOM_INTERVAL.min, value));
  const shown = moving ?? clamp(interval);
  const commit = () => {
    if (moving === null) return;
    setDraft(null);
    chooseInterval(moving);
  };
  return (
    <Card className={enabled ? undefined : 'is-dimmed'} aria-disabled={!enabled}>
      <CardHeader title="Custom Interval" subtitle="Set any interval you prefer" />
      <div className="custom-interval">
        <input
          type="range"
          className="custom-interval__range"
          aria-label="Custom interval in minutes"
          min={CUSTOM_INTERVAL.min}
          max={CUSTOM_INTERVAL.max}
          step={CUSTOM_INTERVAL.step}
          value={shown}
          disabled={!enabled}
          onChange={(event) => setDraft({ value: Number(event.target.value), from: interval })}
          onPointerUp={commit}
          onKeyUp={commit}
          onBlur={commit}
        />
        <output className="custom-interval__value" aria-live="polite">
          {moving ?? interval} min
        </output>
      </div>
    </Card>
  );
}
