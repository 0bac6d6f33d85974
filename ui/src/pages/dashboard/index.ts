export { DASHBOARD_REFRESH_MS, DashboardPage } from './DashboardPage';
export { readAhead } from './dashboard_data';
