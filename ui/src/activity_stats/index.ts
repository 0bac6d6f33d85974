export {
  ACTIVITY_KEYS,
  readActivityStats,
  recordCompletion,
  recordPastActivity,
  recordSnooze,
} from './activity_stats';
export { useActivityVersion } from './changes';
export { MERGED_SEQUENCE_KEY, mergeActivityJournal } from './journal';
export type { ActivityStats } from './activity_stats';
export {
  HISTORY_DAYS,
  HISTORY_KEY,
  dayKey,
  readActivitySummary,
  readAllDays,
  readRecentDays,
  recordDailyActivity,
} from './history';
export type { ActivitySummary, DayRecord, KindSummary } from './history';
export {
  DOWNLOAD_OUTCOME_EVENT,
  activityExport,
  downloadActivity,
  exportFileName,
  onDownloadOutcome,
} from './export';
export type { DownloadOutcome, ExportFormat } from './export';
