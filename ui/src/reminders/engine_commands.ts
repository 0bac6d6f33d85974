import { invoke } from '../bridge';

/**
 * One client per engine command. Each sends its command, waits for the answer
 * and returns nothing; a rejection reaches the caller unchanged.
 */

async function send(cmd: string, args?: Record<string, unknown>): Promise<void> {
  await invoke(cmd, args);
}

export const setEngineWaterEnabled = (enabled: boolean) => send('set_water_enabled', { enabled });
export const setEngineStandEnabled = (enabled: boolean) => send('set_stand_enabled', { enabled });
export const setEngineWaterInterval = (minutes: number) => send('set_water_interval', { minutes });
export const setEngineStandInterval = (minutes: number) => send('set_stand_interval', { minutes });
export const setEngineSnoozeDuration = (minutes: number) =>
  send('set_snooze_duration', { minutes });
export const setEngineQuietHoursEnabled = (enabled: boolean) =>
  send('set_quiet_hours_enabled', { enabled });
export const setEngineQuietHoursStart = (time: string) => send('set_quiet_hours_start', { time });
export const setEngineQuietHoursEnd = (time: string) => send('set_quiet_hours_end', { time });
export const setEngineWorkHoursEnabled = (enabled: boolean) =>
  send('set_work_hours_enabled', { enabled });
export const setEngineWorkHoursStart = (time: string) => send('set_work_hours_start', { time });
export const setEngineWorkHoursEnd = (time: string) => send('set_work_hours_end', { time });
export const setEngineWorkDays = (days: readonly string[]) =>
  send('set_work_days', { days: [...days] });
export const setEngineSmartPauseEnabled = (enabled: boolean) =>
  send('set_smart_pause_enabled', { enabled });
export const setEngineSnoozeComebackEnabled = (enabled: boolean) =>
  send('set_snooze_comeback_enabled', { enabled });
/** Holds both reminders for `minutes` from now. */
export const pauseReminders = (minutes: number) => send('pause_reminders', { minutes });
/** Holds both reminders until the end of the coming quiet hours (07:00 when they are off). */
export const pauseRemindersUntilTomorrow = () => send('pause_until_tomorrow');
export const resumeReminders = () => send('resume_reminders');
export const snoozeNextReminder = () => send('snooze_next');
export const snoozeWaterReminder = () => send('snooze_water');
export const snoozeStandReminder = () => send('snooze_stand');
export const resetWaterReminder = () => send('reset_water');
export const resetStandReminder = () => send('reset_stand');
