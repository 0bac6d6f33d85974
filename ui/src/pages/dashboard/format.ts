/** Dates and times on the dashboard are US English whatever the system's language. */

/** A clock time such as 3:45 PM. */
export function formatClockTime(moment: Date): string {
  return moment.toLocaleTimeString('en-US', { hour: 'numeric', minute: '2-digit' });
}

/** A heading date such as Tuesday, March 4. */
export function formatHeadingDate(moment: Date): string {
  return moment.toLocaleDateString('en-US', { weekday: 'long', month: 'long', day: 'numeric' });
}

/** "1 day", "3 days", "0 minutes". */
export function plural(count: number, unit: string): string {
  return `${count} ${unit}${count === 1 ? '' : 's'}`;
}

function sameDay(a: Date, b: Date): boolean {
  return (
    a.getFullYear() === b.getFullYear() &&
    a.getMonth() === b.getMonth() &&
    a.getDate() === b.getDate()
  );
}

/**
 * A stored completion moment with its day: "Today, 3:45 PM", "Yesterday,
 * 9:10 AM", "Mon, Mar 9, 3:45 PM" (the year too when it is not this year's).
 * Null when it cannot be read.
 */
export function formatStoredMoment(iso: string, now: Date): string | null {
  const moment = new Date(iso);
  if (Number.isNaN(moment.getTime())) return null;
  const time = formatClockTime(moment);
  if (sameDay(moment, now)) return `Today, ${time}`;
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (sameDay(moment, yesterday)) return `Yesterday, ${time}`;
  const day = moment.toLocaleDateString('en-US', {
    weekday: 'short',
    month: 'short',
    day: 'numeric',
    ...(moment.getFullYear() === now.getFullYear() ? {} : { year: 'numeric' }),
  });
  return `${day}, ${time}`;
}
