export { SchedulePage, quietHoursLine } from './SchedulePage';
