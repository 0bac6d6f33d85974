import { useState } from 'react';
import { recentReminderOutcome } from '../../reminders';
import type { RecentReminder } from '../../reminders';
import { formatStoredMoment } from './format';

/** How many entries show before "Show all". */
export const RECENT_SHOWN = 8;

const KINDS = {
  water: { sign: '💧', name: 'Water' },
  stand: { sign: '🧍', name: 'Stand' },
} as const;

/**
 * The last reminders that fell due, newest first: when, which, and
 * "Delivered" or why not.
 */
export function RecentReminders({
  entries,
  failed,
  now,
}: {
  entries: RecentReminder[] | null;
  failed: boolean;
  now: Date;
}) {
  const [all, setAll] = useState(false);
  if (entries === null) {
    return failed ? (
      <p className="dash-empty">The list of recent reminders could not be read.</p>
    ) : null;
  }
  if (entries.length === 0) {
    return (
      <p className="dash-empty">
        No reminders yet. Each reminder shows here when it comes, or with the reason it was skipped.
      </p>
    );
  }
  const shown = all ? entries : entries.slice(0, RECENT_SHOWN);
  return (
    <>
      <ol className="dash-recent" aria-label="Recent reminders, newest first">
        {shown.map((entry, index) => {
          const kind = KINDS[entry.kind];
          const at = formatStoredMoment(new Date(entry.atMs).toISOString(), now) ?? '';
          return (
            <li key={`${entry.atMs}-${entry.kind}-${index}`} className="dash-recent__row">
              <span className="dash-recent__time">{at}</span>
              <span className="dash-recent__kind">
                <span aria-hidden="true">{kind.sign}</span> {kind.name}
              </span>
              <span
                className={`dash-recent__outcome${
                  entry.delivered ? ' dash-recent__outcome--delivered' : ''
                }`}
              >
                {recentReminderOutcome(entry)}
              </span>
            </li>
          );
        })}
      </ol>
      {entries.length > RECENT_SHOWN && (
        <button
          type="button"
          className="text-button dash-recent__more"
          onClick={() => setAll(!all)}
        >
          {all ? 'Show fewer' : `Show all ${entries.length}`}
        </button>
      )}
    </>
  );
}
