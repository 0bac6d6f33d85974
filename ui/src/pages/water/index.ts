export { WaterReminderPage } from './WaterReminderPage';
