import type { GridOption, SelectOption } from '../../controls';
import type { IconName } from '../../controls';

/** The version shown on the About tab; a release changes it with package.json. */
export const APP_VERSION = '2.1.10';

export type SettingsTabId = 'reminders' | 'schedule' | 'about';

export const SETTINGS_TABS: readonly { id: SettingsTabId; label: string; icon: IconName }[] = [
  { id: 'reminders', label: 'Reminders', icon: 'bell' },
  { id: 'schedule', label: 'Schedule', icon: 'calendar' },
  { id: 'about', label: 'About', icon: 'info' },
];

export const WATER_INTERVAL_CHOICES: readonly GridOption<number>[] = [
  { value: 15, label: '15 min' },
  { value: 20, label: '20 min' },
  { value: 30, label: '30 min' },
  { value: 45, label: '45 min' },
  { value: 60, label: '1 hour' },
  { value: 90, label: '1.5 hours' },
  { value: 120, label: '2 hours' },
];

export const STAND_INTERVAL_CHOICES: readonly GridOption<number>[] = [
  { value: 30, label: '30 min' },
  { value: 45, label: '45 min' },
  { value: 60, label: '1 hour' },
  { value: 90, label: '1.5 hours' },
  { value: 120, label: '2 hours' },
];

export const SNOOZE_CHOICES: readonly SelectOption[] = [
  { value: 5, label: '5 minutes' },
  { value: 10, label: '10 minutes' },
  { value: 15, label: '15 minutes' },
];
