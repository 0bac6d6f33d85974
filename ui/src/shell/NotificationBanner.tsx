import { m } from 'framer-motion';
import { useState } from 'react';
import { useEntranceAllowed } from '../theme';
import { Button, Icon, isMacPlatform } from '../controls';

interface NotificationBannerProps {
  /** Opens the system's notification settings; answers false when none could be opened. */
  onOpenSettings: () => Promise<boolean> | void;
  onDismiss: () => void;
}

/** Warns that notifications are not permitted, so reminders cannot appear. */
export function NotificationBanner({ onOpenSettings, onDismiss }: NotificationBannerProps) {
  const entering = useEntranceAllowed();
  const [unopened, setUnopened] = useState(false);
  const open = async () => {
    setUnopened((await onOpenSettings()) === false);
  };
  return (
    <m.div
      className="notification-banner"
      role="alert"
      initial={entering ? { opacity: 0, y: -24 } : false}
      animate={{ opacity: 1, y: 0 }}
      exit={{ opacity: 0, y: -24 }}
      transition={{ duration: 0.2, ease: 'easeOut' }}
    >
      <span className="notification-banner__sign" aria-hidden="true">
        ⚠️
      </span>
      <div className="notification-banner__text">
        <p className="notification-banner__title">Notifications are disabled</p>
        <p className="notification-banner__line">Enable notifications to receive reminders</p>
        {unopened && (
          <p className="notification-banner__line" role="status">
            {isMacPlatform()
              ? 'System Settings could not be opened. Open it yourself and allow notifications for Quorvil.'
              : "No settings program could be opened. Allow notifications for Quorvil in your desktop's settings."}
          </p>
        )}
      </div>
      <Button size="sm" variant="secondary" onClick={() => void open()}>
        Open Settings
      </Button>
      <button
        type="button"
        className="notification-banner__close"
        aria-label="Dismiss"
        onClick={onDismiss}
      >
        <Icon name="close" size={16} />
      </button>
    </m.div>
  );
}
