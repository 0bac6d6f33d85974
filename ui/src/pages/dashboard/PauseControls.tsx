import { useState } from 'react';
import {
  isPaused,
  pauseReminders,
  pauseRemindersUntilTomorrow,
  resumeReminders,
} from '../../reminders';
import type { PauseState } from '../../reminders';
import { clockWithDay, usClock } from '../../reminders/schedule';
import { Button } from '../../controls';

function localClock(moment: Date): string {
  return `${String(moment.getHours()).padStart(2, '0')}:${String(moment.getMinutes()).padStart(2, '0')}`;
}

/**
 * "Paused until 2:30 PM", "Paused until 7:00 AM tomorrow", "Paused until
 * 9:00 AM on Mon, Mar 9": the local time the back end named, with the day
 * when it is not today.
 */
export function pausedUntilText(state: PauseState, now: Date): string {
  const until = new Date(state.pausedUntilMs ?? now.getTime());
  return `Paused until ${clockWithDay(usClock(state.untilLocal ?? localClock(until)), until, now)}`;
}

const PAUSES: { label: string; run: () => Promise<void> }[] = [
  { label: 'Pause for 30 minutes', run: () => pauseReminders(30) },
  { label: 'Pause for 1 hour', run: () => pauseReminders(60) },
  { label: 'Pause until tomorrow', run: pauseRemindersUntilTomorrow },
];

/**
 * Says whether both reminders are paused and offers to pause them for a
 * while or to resume. `onChanged` re-reads the pause after a button's
 * command has answered.
 */
export function PauseControls({
  pause,
  now,
  onChanged,
}: {
  pause: PauseState | null;
  now: number;
  onChanged: () => void;
}) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const paused = isPaused(pause, now);

  const run = (command: () => Promise<void>, failure: string, line: string) => {
    setBusy(true);
    setError(null);
    command()
      .catch((reason: unknown) => {
        console.error(line, reason);
        setError(`${failure} (${reason instanceof Error ? reason.message : String(reason)}).`);
      })
      .finally(() => {
        setBusy(false);
        onChanged();
      });
  };

  return (
    <div className="dash-pause">
      {paused && (
        <p className="dash-pause__state" role="status">
          {pausedUntilText(pause!, new Date(now))}
        </p>
      )}
      <div className="dash-pause__buttons">
        {paused ? (
          <Button
            size="sm"
            fullWidth
            disabled={busy}
            onClick={() =>
              run(resumeReminders, 'Reminders could not be resumed', 'Error resuming reminders:')
            }
          >
            Resume
          </Button>
        ) : (
          PAUSES.map((choice) => (
            <Button
              key={choice.label}
              variant="outline"
              size="sm"
              fullWidth
              disabled={busy}
              onClick={() =>
                run(choice.run, 'Reminders could not be paused', 'Error pausing reminders:')
              }
            >
              {choice.label}
            </Button>
          ))
        )}
      </div>
      {error && (
        <p className="dash-pause__error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
