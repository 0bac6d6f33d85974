export {
  BREAK_IDEAS,
  STAND_INTERVAL_OPTIONS,
  StandReminderPage,
  formatSittingTime,
} from './StandReminderPage';
