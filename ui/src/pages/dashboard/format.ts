/** Dates and times on the dashboard are US English whatever the system's language. */

/** A clock time such as 3:45 PM. */
export function formatClockTime(moment: Date): string {
  return moment.toLocaleTimeString('en-US', { hour: 'numeric', minute: '2-digit' });
}

/** A heading date such as Tuesday, March 4. */
export function formatHeadingDate(moment: Date): string {
  return moment.toLocaleDateString('en-US', { weekday: 'long', month: 'long', day: 'numeric' });
}

/** The clock time one interval from `now`. */
export function projectedTime(now: Date, minutes: number): string {
  return formatClockTime(new Date(now.getTime() + minutes * 60000));
}

/** A stored completion moment as a local clock time; null when it cannot be read. */
export function formatStoredTime(iso: string): string | null {
  const moment = new Date(iso);
  return Number.isNaN(moment.getTime()) ? null : formatClockTime(moment);
}
