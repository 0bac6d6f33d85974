import { ACTIVITY_KEYS, readActivityStats } from './activity_stats';
import { readAllDays } from './history';

/**
 * What the user did, in files they can keep: the per-day history and the six
 * running statistics (under the names they are stored by), as JSON or CSV.
 */

export type ExportFormat = 'json' | 'csv';

function statistics(): [string, string | number | null][] {
  const stats = readActivityStats();
  return [
    [ACTIVITY_KEYS.water.streak, stats.waterStreak],
    [ACTIVITY_KEYS.stand.streak, stats.standStreak],
    [ACTIVITY_KEYS.water.snoozes, stats.waterSnoozeCount],
    [ACTIVITY_KEYS.stand.snoozes, stats.standSnoozeCount],
    [ACTIVITY_KEYS.water.last, stats.lastWaterCompleted],
    [ACTIVITY_KEYS.stand.last, stats.lastStandCompleted],
  ];
}

/** A CSV field, quoted when it holds a comma, a quote or a line break. */
function csvField(value: string | number | null): string {
  const text = value === null ? '' : String(value);
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

export function activityExport(format: ExportFormat, now: Date = new Date()): string {
  const days = readAllDays();
  if (format === 'json') {
    return `${JSON.stringify(
      { exported_at: now.toISOString(), statistics: Object.fromEntries(statistics()), days },
      null,
      2,
    )}\n`;
  }
  const lines = ['day,water_done,water_snoozed,stand_done,stand_snoozed'];
  for (const day of days) {
    lines.push(
      [day.day, day.water.done, day.water.snoozed, day.stand.done, day.stand.snoozed].join(','),
    );
  }
  lines.push('', 'statistic,value');
  for (const [key, value] of statistics()) lines.push(`${key},${csvField(value)}`);
  return `${lines.join('\r\n')}\r\n`;
}

/** The suggested file name, such as quorvil-activity-2026-03-10.csv. */
export function exportFileName(format: ExportFormat, now: Date = new Date()): string {
  const day = [now.getFullYear(), now.getMonth() + 1, now.getDate()]
    .map((part) => String(part).padStart(2, '0'))
    .join('-');
  return `quorvil-activity-${day}.${format}`;
}

/** Hands the export to the page's download (a Blob behind a link with `download`). */
export function downloadActivity(format: ExportFormat, now: Date = new Date()): string {
  const type = format === 'json' ? 'application/json' : 'text/csv';
  const blob = new Blob([activityExport(format, now)], { type: `${type};charset=utf-8` });
  const url = URL.createObjectURL(blob);
  const name = exportFileName(format, now);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.style.display = 'none';
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    // The download has its own reference by now; the address is no longer needed.
    queueMicrotask(() => URL.revokeObjectURL(url));
  }
  return name;
}

/** How a download the page handed over ended, as the window host reports it. */
export type DownloadOutcome =
  | { name: string; outcome: 'saved'; path: string }
  | { name: string; outcome: 'cancelled' }
  | { name: string; outcome: 'failed'; error: string };

/** The window event the host sends when a download ends; its detail is a `DownloadOutcome`. */
export const DOWNLOAD_OUTCOME_EVENT = 'quorvil-download';

function asOutcome(detail: unknown): DownloadOutcome | null {
  if (typeof detail !== 'object' || detail === null) return null;
  const { name, outcome, path, error } = detail as Record<string, unknown>;
  if (typeof name !== 'string') return null;
  if (outcome === 'saved' && typeof path === 'string') return { name, outcome, path };
  if (outcome === 'cancelled') return { name, outcome };
  if (outcome === 'failed') return { name, outcome, error: typeof error === 'string' ? error : '' };
  return null;
}

/** Calls `listener` with each download outcome the host reports; answers the function that stops it. */
export function onDownloadOutcome(listener: (outcome: DownloadOutcome) => void): () => void {
  const handle = (event: Event) => {
    const outcome = asOutcome((event as CustomEvent<unknown>).detail);
    if (outcome) listener(outcome);
  };
  window.addEventListener(DOWNLOAD_OUTCOME_EVENT, handle);
  return () => window.removeEventListener(DOWNLOAD_OUTCOME_EVENT, handle);
}
