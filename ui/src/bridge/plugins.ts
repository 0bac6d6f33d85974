import { channel, invoke } from './client';
import type { BridgeChannel } from './types';

/** Typed calls of the platform services the interface uses. */

export type NotificationPermission = 'granted' | 'denied' | 'default';

export interface NotificationOptions {
  title: string;
  body: string;
  actionTypeId?: string;
  silent: boolean;
  sound?: string;
}

export interface NotificationActionType {
  id: string;
  actions: { id: string; title: string }[];
}

export interface NotificationAction {
  actionTypeId: string;
  action: string;
}

/** A subscription whose `stop` ends it; stopping twice is harmless. */
export interface Subscription {
  stop: () => void;
}

export const settingsFile = {
  load: (path: string) => invoke<number>('plugin:store|load', { path }),
  get: async <T = unknown>(rid: number, key: string): Promise<[T | null, boolean]> => {
    const answer = await invoke<[T | null, boolean] | null>('plugin:store|get', { rid, key });
    return Array.isArray(answer) ? [answer[0] ?? null, answer[1] === true] : [null, false];
  },
  set: (rid: number, key: string, value: unknown) =>
    invoke<void>('plugin:store|set', { rid, key, value }),
  delete: (rid: number, key: string) =>
    invoke<boolean>('plugin:store|delete', { rid, key }).then(() => {}),
  save: (rid: number) => invoke<void>('plugin:store|save', { rid }),
};

export const notifications = {
  permissionState: () => invoke<NotificationPermission>('plugin:notification|permission_state'),
  isPermissionGranted: () => invoke<boolean | null>('plugin:notification|is_permission_granted'),
  requestPermission: () => invoke<NotificationPermission>('plugin:notification|request_permission'),
  notify: (options: NotificationOptions) => invoke<void>('plugin:notification|notify', { options }),
  registerActionTypes: (types: readonly NotificationActionType[]) =>
    invoke<void>('plugin:notification|register_action_types', { types }),
  /** Subscribes to the actions users pick on notifications. */
  onAction: async (handler: (action: NotificationAction) => void): Promise<Subscription> => {
    const actions: BridgeChannel = channel<NotificationAction>(handler);
    try {
      await invoke('plugin:notification|register_listener', {
        event: 'actionPerformed',
        handler: actions,
      });
    } catch (error) {
      actions.close();
      throw error;
    }
    return {
      // The back end is told first, so an action picked from now on takes its
      // own way (as for a page that has gone) instead of this closed channel.
      stop: () => {
        invoke('plugin:notification|remove_listener', { channelId: actions.id })
          .catch((error: unknown) => console.error('Error removing the action listener:', error))
          .finally(() => actions.close());
      },
    };
  },
};

export const opener = {
  openUrl: (url: string, withApp?: string) =>
    invoke<void>('plugin:opener|open_url', withApp ? { url, with: withApp } : { url }),
};

export const appWindow = {
  show: () => invoke<void>('plugin:window|show', { label: 'settings' }),
  setFocus: () => invoke<void>('plugin:window|set_focus', { label: 'settings' }),
  startDragging: () => invoke<void>('plugin:window|start_dragging', { label: 'settings' }),
};

export const autostart = {
  enable: () => invoke<void>('plugin:autostart|enable'),
  disable: () => invoke<void>('plugin:autostart|disable'),
  isEnabled: () => invoke<boolean>('plugin:autostart|is_enabled'),
};

export const appInfo = {
  version: () => invoke<string>('plugin:app|version'),
};

export interface UpdateHandle {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string | null;
  body?: string | null;
  rawJson: Record<string, unknown>;
}

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export const updater = {
  check: () => invoke<UpdateHandle | null>('plugin:updater|check'),
  downloadAndInstall: async (rid: number, onEvent: (event: DownloadEvent) => void) => {
    const events = channel<DownloadEvent>(onEvent);
    try {
      await invoke<void>('plugin:updater|download_and_install', { rid, onEvent: events });
    } finally {
      events.close();
    }
  },
};

export const processControl = {
  restart: () => invoke<void>('plugin:process|restart'),
};

/** One thing the user did with a reminder while no page was loaded, as the back end recorded it. */
export interface JournalRecord {
  seq: number;
  kind: 'water' | 'stand';
  action: 'done' | 'snoozed';
  /** Milliseconds since 1970. */
  at: number;
}

export interface JournalTake {
  records: JournalRecord[];
  /** The sequence the back end's next record will get. */
  next: number;
}

export const activityJournal = {
  take: (after: number) => invoke<JournalTake>('take_activity_journal', { after }),
  acknowledge: (through: number) => invoke<void>('acknowledge_activity_journal', { through }),
};

/** An update the back end's start-up check found, as the update panel shows it. */
export interface FoundUpdate {
  version: string;
  currentVersion: string;
  date?: string;
  body?: string;
}

/** The update the back end found, offered to every page until the user dismisses it. */
export const pendingUpdate = {
  get: () => invoke<FoundUpdate | null>('get_pending_update'),
  dismiss: () => invoke<null>('dismiss_pending_update'),
};

/** The notice that notifications are not allowed, dismissed for the rest of the run by any page. */
export const notificationNotice = {
  dismissed: () => invoke<boolean>('get_notification_notice_dismissed'),
  dismiss: () => invoke<null>('dismiss_notification_notice'),
};

/** Whether this copy can update itself, known without a check; `reason` says why not. */
export interface UpdateSupport {
  self_updating: boolean;
  reason: string | null;
}

export const updateSupport = {
  get: () => invoke<UpdateSupport>('get_update_support'),
};
