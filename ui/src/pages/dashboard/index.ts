export { DASHBOARD_REFRESH_MS, DashboardPage } from './DashboardPage';
