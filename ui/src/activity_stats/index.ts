export { ACTIVITY_KEYS, readActivityStats, recordCompletion, recordSnooze } from './activity_stats';
export type { ActivityStats } from './activity_stats';
export {
  HISTORY_DAYS,
  HISTORY_KEY,
  dayKey,
  readActivitySummary,
  recordDailyActivity,
} from './history';
export type { ActivitySummary, KindSummary } from './history';
