export { StandReminderPage } from './StandReminderPage';
