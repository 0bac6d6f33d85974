export { ACTIVITY_KEYS, readActivityStats, recordCompletion, recordSnooze } from './activity_stats';
export type { ActivityStats } from './activity_stats';
