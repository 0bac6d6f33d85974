import { AnimatePresence, m } from 'framer-motion';
import { useEntranceAllowed } from '../theme';
import { useTrayHost } from './tray_status';

/**
 * Says how to come back to Quorvil on a desktop that shows no tray icons,
 * for as long as the back end finds no tray host.
 */
export function TrayNotice() {
  const host = useTrayHost();
  const entering = useEntranceAllowed();
  return (
    <AnimatePresence initial={false}>
      {!host && (
        <m.div
          key="tray-notice"
          className="tray-notice"
          role="status"
          initial={entering ? { opacity: 0, y: -24 } : false}
          animate={{ opacity: 1, y: 0 }}
          exit={{ opacity: 0, y: -24 }}
          transition={{ duration: 0.2, ease: 'easeOut' }}
        >
          <span className="tray-notice__sign" aria-hidden="true">
            🧭
          </span>
          <div className="tray-notice__text">
            <p className="tray-notice__title">No tray icon on this desktop</p>
            <p className="tray-notice__line">
              Reminders keep coming. To get back here, open Quorvil again from your applications
              menu.
            </p>
            <p className="tray-notice__line">
              On GNOME, the “AppIndicator and KStatusNotifierItem Support” extension shows Quorvil’s
              icon in the top bar.
            </p>
          </div>
        </m.div>
      )}
    </AnimatePresence>
  );
}
