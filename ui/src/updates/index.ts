export {
  UPDATE_CHECK_INTERVAL_MS,
  canUpdateItself,
  checkForUpdates,
  checkForUpdatesNow,
  loadUpdateSupport,
  onCanUpdateItselfChange,
  resetUpdateKnowledge,
  checkForUpdatesOnStartup,
  downloadAndInstallUpdate,
  restartApplication,
} from './update_policy';
export type { UpdateCheckResult, UpdateInfo } from './update_policy';
export { UpdatePanel } from './UpdatePanel';
export type { UpdatePanelProps } from './UpdatePanel';
