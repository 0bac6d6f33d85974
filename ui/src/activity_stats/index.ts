export {
  ACTIVITY_KEYS,
  readActivityStats,
  recordCompletion,
  recordPastActivity,
  recordSnooze,
} from './activity_stats';
export { MERGED_SEQUENCE_KEY, mergeActivityJournal } from './journal';
export type { ActivityStats } from './activity_stats';
export {
  HISTORY_DAYS,
  HISTORY_KEY,
  dayKey,
  readActivitySummary,
  recordDailyActivity,
} from './history';
export type { ActivitySummary, KindSummary } from './history';
