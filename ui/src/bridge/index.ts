export {
  bridge,
  channel,
  invoke,
  listen,
  mockBackend,
  setBridge,
  setMockBackend,
  whenBackEndReady,
} from './client';
export type { Unlisten } from './client';
export {
  activityJournal,
  appInfo,
  appWindow,
  autostart,
  notificationNotice,
  notifications,
  opener,
  pendingUpdate,
  processControl,
  settingsFile,
  updateSupport,
  updater,
} from './plugins';
export type {
  DownloadEvent,
  FoundUpdate,
  JournalRecord,
  JournalTake,
  NotificationAction,
  NotificationActionType,
  NotificationOptions,
  NotificationPermission,
  Subscription,
  UpdateHandle,
  UpdateSupport,
} from './plugins';
export { MockBackend, defaultEngineState } from './mock';
export type {
  MockCall,
  MockDeskSources,
  MockEngineState,
  MockRecentReminder,
  MockSkipReason,
  MockNotification,
  MockJournalRecord,
  MockSetup,
  MockUpdate,
  PermissionState,
} from './mock';
export { MemoryStorage, setWebStorage, webStorage } from './web_storage';
export type { BridgeChannel, BridgeEvent, QuorvilBridge } from './types';
