import { motion } from 'framer-motion';
import { Button, Icon } from '../controls';

interface NotificationBannerProps {
  onOpenSettings: () => void;
  onDismiss: () => void;
}

/** Warns that notifications are not permitted, so reminders cannot appear. */
export function NotificationBanner({ onOpenSettings, onDismiss }: NotificationBannerProps) {
  return (
    <motion.div
      className="notification-banner"
      role="alert"
      initial={{ opacity: 0, y: -24 }}
      animate={{ opacity: 1, y: 0 }}
      exit={{ opacity: 0, y: -24 }}
      transition={{ duration: 0.25, ease: 'easeOut' }}
    >
      <span className="notification-banner__sign" aria-hidden="true">
        ⚠️
      </span>
      <div className="notification-banner__text">
        <p className="notification-banner__title">Notifications are disabled</p>
        <p className="notification-banner__line">Enable notifications to receive reminders</p>
      </div>
      <Button size="sm" variant="secondary" onClick={onOpenSettings}>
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
    </motion.div>
  );
}
