export {
  UPDATE_CHECK_INTERVAL_MS,
  checkForUpdates,
  checkForUpdatesOnStartup,
  downloadAndInstallUpdate,
  restartApplication,
} from './update_policy';
export type { UpdateInfo } from './update_policy';
export { UpdatePanel } from './UpdatePanel';
export type { UpdatePanelProps } from './UpdatePanel';
