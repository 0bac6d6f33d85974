import { useCallback, useEffect, useRef, useState } from 'react';
import { listen } from '../bridge';
import { onSettingChanged, SETTINGS_KEYS } from '../settings_store';
import { getPauseState } from './pause';
import type { PauseState } from './pause';
import { getRecentReminders, REMINDER_SKIPPED_EVENT } from './recent';
import type { RecentReminder } from './recent';
import { onReminderHeard } from './reminder_system';
import { REMINDER_SCHEDULE_EVENT } from './schedule';

/**
 * Calls `handler` whenever what the back end recorded about reminders may
 * have changed: a reminder this page heard, one the back end skipped, a new
 * schedule, or a pause started or ended elsewhere (the tray). A pause that
 * holds back no due point leaves the schedule as it was, so the stored
 * pause's change is what tells of it. The answer stops it.
 */
export async function onReminderActivity(handler: () => void): Promise<() => void> {
  const stops: (() => void)[] = [onReminderHeard(() => handler())];
  try {
    for (const event of [REMINDER_SKIPPED_EVENT, REMINDER_SCHEDULE_EVENT]) {
      stops.push(await listen(event, () => handler()));
    }
    stops.push(
      await onSettingChanged((change) => {
        if (change.key === SETTINGS_KEYS.PAUSED_UNTIL) handler();
      }),
    );
  } catch (error) {
    stops.forEach((stop) => stop());
    throw error;
  }
  return () => stops.forEach((stop) => stop());
}

export interface ReminderActivity {
  /** The pause as last read; null before the first answer or when it could not be read. */
  pause: PauseState | null;
  /** The recent reminders, newest first; null before the first answer. */
  recent: RecentReminder[] | null;
  /** The last read of the recent list failed. */
  recentFailed: boolean;
  /** Reads both again (after a pause button, say). */
  refresh: () => void;
}

/**
 * The pause and the recent reminders for a page: read when it appears and
 * again on every change `onReminderActivity` reports. An answer that comes
 * after a newer one is dropped. `initial`, read just before, is shown until
 * the page's own read.
 */
export function useReminderActivity(
  initial: { pause: PauseState | null; recent: RecentReminder[] | null } = {
    pause: null,
    recent: null,
  },
): ReminderActivity {
  const [pause, setPause] = useState(initial.pause);
  const [recent, setRecent] = useState(initial.recent);
  const [recentFailed, setRecentFailed] = useState(false);
  const live = useRef(true);
  const latest = useRef(0);

  const refresh = useCallback(() => {
    const round = ++latest.current;
    void Promise.all([getPauseState(), getRecentReminders()]).then(([pauseState, list]) => {
      if (!live.current || round !== latest.current) return;
      setPause(pauseState);
      if (list) setRecent(list);
      setRecentFailed(list === null);
    });
  }, []);

  useEffect(() => {
    live.current = true;
    let stop: (() => void) | null = null;
    onReminderActivity(refresh)
      .then((unlisten) => {
        if (live.current) stop = unlisten;
        else unlisten();
      })
      .catch((error: unknown) => console.error('Error listening for reminder activity:', error));
    refresh();
    return () => {
      live.current = false;
      stop?.();
    };
  }, [refresh]);

  return { pause, recent, recentFailed, refresh };
}
