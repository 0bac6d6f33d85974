export { WATER_INTERVAL_OPTIONS, WaterReminderPage } from './WaterReminderPage';
