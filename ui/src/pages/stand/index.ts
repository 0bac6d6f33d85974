export { BREAK_IDEAS, StandReminderPage, formatSittingTime } from './StandReminderPage';
