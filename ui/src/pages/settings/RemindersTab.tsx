import {
  applyReminderChange,
  getSnoozeComebackEnabled,
  getSnoozeDuration,
  getStandEnabled,
  getStandInterval,
  getWaterEnabled,
  getWaterInterval,
} from '../../settings_store';
import type { ReminderSettingName, ReminderSettingValue } from '../../settings_store';
import {
  Card,
  CardHeader,
  LoadingState,
  OptionGrid,
  Section,
  Select,
  Toggle,
} from '../../controls';
import { updateSnoozeAction } from '../../reminders';
import { SaveNotice, useLoadedSettings, useSaveNotice } from '../common';
import { SNOOZE_CHOICES, STAND_INTERVAL_CHOICES, WATER_INTERVAL_CHOICES } from './constants';
import { NotificationsCard } from './NotificationsCard';

interface ReminderValues {
  waterEnabled: boolean;
  standEnabled: boolean;
  waterInterval: number;
  standInterval: number;
  snoozeDuration: number;
  snoozeComebackEnabled: boolean;
}

const DEFAULTS: ReminderValues = {
  waterEnabled: true,
  standEnabled: true,
  waterInterval: 30,
  standInterval: 60,
  snoozeDuration: 5,
  snoozeComebackEnabled: false,
};

const NAMES: Record<keyof ReminderValues, string> = {
  waterEnabled: 'water reminders',
  standEnabled: 'stand reminders',
  waterInterval: 'the water interval',
  standInterval: 'the stand interval',
  snoozeDuration: 'the snooze duration',
  snoozeComebackEnabled: 'reminding again when a snooze ends',
};

const FAILURE_LINES: Record<keyof ReminderValues, string> = {
  waterEnabled: 'Error updating water enabled:',
  standEnabled: 'Error updating stand enabled:',
  waterInterval: 'Error updating water interval:',
  standInterval: 'Error updating stand interval:',
  snoozeDuration: 'Error updating snooze duration:',
  snoozeComebackEnabled: 'Error updating snooze comeback:',
};

const REMINDER_CARDS = [
  {
    kind: 'water',
    label: 'Water',
    icon: '💧',
    title: 'Water Reminder',
    subtitle: 'Stay hydrated throughout the day',
    enabled: 'waterEnabled',
    interval: 'waterInterval',
    options: WATER_INTERVAL_CHOICES,
  },
  {
    kind: 'stand',
    label: 'Stand',
    icon: '🧍',
    title: 'Stand Reminder',
    subtitle: 'Take breaks and stretch regularly',
    enabled: 'standEnabled',
    interval: 'standInterval',
    options: STAND_INTERVAL_CHOICES,
  },
] as const;

async function readReminderValues(): Promise<ReminderValues> {
  const [
    waterEnabled,
    standEnabled,
    waterInterval,
    standInterval,
    snoozeDuration,
    snoozeComebackEnabled,
  ] = await Promise.all([
    getWaterEnabled(),
    getStandEnabled(),
    getWaterInterval(),
    getStandInterval(),
    getSnoozeDuration(),
    getSnoozeComebackEnabled(),
  ]);
  return {
    waterEnabled,
    standEnabled,
    waterInterval,
    standInterval,
    snoozeDuration,
    snoozeComebackEnabled,
  };
}

export function RemindersTab() {
  const [loaded, update] = useLoadedSettings(
    readReminderValues,
    DEFAULTS,
    'Error loading reminder settings:',
  );
  const { notice, report, dismiss } = useSaveNotice();
  if (loaded.loading) return <LoadingState message="Loading settings..." />;
  const values = loaded.values;

  function change<N extends keyof ReminderValues & ReminderSettingName>(
    name: N,
    value: ReminderSettingValue<N>,
  ) {
    const previous = values[name] as ReminderSettingValue<N>;
    void applyReminderChange(name, value, previous, (shown) =>
      update({ [name]: shown } as Partial<ReminderValues>),
    ).then((outcome) => {
      if (outcome.ok) {
        // Renamed only once the running reminders snooze for the new length.
        if (name === 'snoozeDuration') void updateSnoozeAction(value as number);
        return;
      }
      console.error(FAILURE_LINES[name], outcome.error);
      report(NAMES[name], outcome);
    });
  }

  return (
    <Section
      title="Reminder Settings"
      description="Configure your water and stand reminders to stay healthy throughout the day."
    >
      <SaveNotice notice={notice} onDismiss={dismiss} />
      <div className="settings-cards">
        {REMINDER_CARDS.map((card) => {
          const enabled = values[card.enabled];
          return (
            <Card key={card.kind}>
              <CardHeader
                icon={card.icon}
                title={card.title}
                subtitle={card.subtitle}
                action={
                  <Toggle
                    checked={enabled}
                    onChange={(on) => change(card.enabled, on)}
                    label={`Toggle ${card.kind} reminder`}
                  />
                }
              />
              <p className="settings-label">Interval</p>
              <OptionGrid
                options={card.options}
                value={values[card.interval]}
                onChange={(minutes) => change(card.interval, Number(minutes))}
                disabled={!enabled}
                columns={4}
                variant={card.kind}
                label={`${card.label} interval`}
              />
            </Card>
          );
        })}
        <Card>
          <CardHeader
            icon="😴"
            title="Snooze Duration"
            subtitle="How long to delay a reminder when snoozed"
          />
          <Select
            className="settings-select"
            aria-label="Snooze duration"
            options={SNOOZE_CHOICES}
            value={values.snoozeDuration}
            onChange={(event) => change('snoozeDuration', Number(event.target.value))}
          />
          <div className="about-row">
            <div>
              <p className="about-row__title" id="snooze-comeback-title">
                Remind me again when a snooze ends
              </p>
              <p className="settings-muted" id="snooze-comeback-line">
                A reminder that falls due while snoozed comes once when the snooze ends, unless
                quiet hours, work hours or a pause hold it then.
              </p>
            </div>
            <Toggle
              checked={values.snoozeComebackEnabled}
              onChange={(on) => change('snoozeComebackEnabled', on)}
              labelledBy="snooze-comeback-title"
              describedBy="snooze-comeback-line"
            />
          </div>
        </Card>
        <NotificationsCard />
      </div>
    </Section>
  );
}
