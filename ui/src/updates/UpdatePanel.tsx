import { AnimatePresence, m, useIsPresent } from 'framer-motion';
import { useEffect, useId, useRef, useState } from 'react';
import { Button } from '../controls';
import { useEntranceAllowed } from '../theme';
import { downloadAndInstallUpdate, restartApplication } from './update_policy';
import type { UpdateInfo } from './update_policy';
import './updates.css';

export interface UpdatePanelProps {
  update: UpdateInfo | null;
  onDismiss: () => void;
}

/** How long the "Restarting application..." line shows before the restart. */
export const RESTART_DELAY_MS = 1000;
export const INSTALL_FAILED_TEXT = 'Failed to install update. Please try again later.';
export const RESTART_FAILED_TEXT =
  'The update is installed, but Quorvil could not restart. Quit Quorvil and open it again to use the new version.';

/** The floating card that offers a held update; shows nothing without one. */
export function UpdatePanel({ update, onDismiss }: UpdatePanelProps) {
  // The update being installed keeps its card: a newer one found meanwhile
  // (a check from the About tab) waits until that install has ended.
  const [installingNow, setInstallingNow] = useState<UpdateInfo | null>(null);
  const shown = installingNow ?? update;
  return (
    <AnimatePresence>
      {shown && (
        <UpdateCard
          key={shown.version}
          update={shown}
          onDismiss={onDismiss}
          onInstalling={(busy) => setInstallingNow(busy ? shown : null)}
        />
      )}
    </AnimatePresence>
  );
}

function LayersIcon() {
  return (
    <svg
      viewBox="0 0 24 24"
      width="20"
      height="20"
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <path d="M12 3 3 7.5l9 4.5 9-4.5L12 3Z" />
      <path d="m3 12 9 4.5 9-4.5" />
      <path d="m3 16.5 9 4.5 9-4.5" />
    </svg>
  );
}

function UpdateCard({
  update,
  onDismiss,
  onInstalling,
}: {
  update: UpdateInfo;
  onDismiss: () => void;
  onInstalling: (installing: boolean) => void;
}) {
  const [installing, setInstallingState] = useState(false);
  const setInstalling = (on: boolean) => {
    setInstallingState(on);
    onInstalling(on);
  };
  const [progress, setProgress] = useState(0);
  const [error, setError] = useState<string | null>(null);
  // Installed, but the restart was refused: nothing left to do here but close.
  const [installedOnly, setInstalledOnly] = useState(false);
  const titleId = useId();
  const mounted = useRef(true);
  // Found while the window is hidden, the panel is simply there when it is shown.
  const entering = useEntranceAllowed();

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // Escape closes the panel (not while installing). The panel listens before
  // the window's other keys, so one press closes only the panel.
  const present = useIsPresent();
  useEffect(() => {
    if (installing || !present) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      event.preventDefault();
      onDismiss();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [installing, present, onDismiss]);

  async function install() {
    setInstalling(true);
    setError(null);
    const installed = await downloadAndInstallUpdate((percent) => {
      if (mounted.current) setProgress(Math.round(percent));
    });
    if (installed) {
      // The new version is in place; the restart follows whether or not the panel stays.
      setTimeout(() => {
        void restartApplication().then((restarting) => {
          if (restarting || !mounted.current) return;
          setError(RESTART_FAILED_TEXT);
          setInstalledOnly(true);
          setInstalling(false);
        });
      }, RESTART_DELAY_MS);
      return;
    }
    if (!mounted.current) return;
    setError(INSTALL_FAILED_TEXT);
    setInstalling(false);
  }

  return (
    <m.section
      className="update-panel"
      aria-labelledby={titleId}
      initial={entering ? { opacity: 0, y: -20 } : false}
      animate={{ opacity: 1, y: 0 }}
      exit={{ opacity: 0, y: -20 }}
      transition={{ duration: 0.2, ease: 'easeOut' }}
    >
      <header className="update-panel__header">
        <div className="update-panel__icon">
          <LayersIcon />
        </div>
        <div className="update-panel__heading">
          <h3 id={titleId} className="update-panel__title">
            Update Available
          </h3>
          <p className="update-panel__version">Version {update.version}</p>
        </div>
        {!installing && (
          <button
            type="button"
            className="update-panel__close"
            aria-label="Close"
            onClick={onDismiss}
          >
            <svg
              viewBox="0 0 24 24"
              width="16"
              height="16"
              fill="none"
              stroke="currentColor"
              strokeWidth="2"
              strokeLinecap="round"
              aria-hidden="true"
            >
              <path d="M6 6l12 12M18 6 6 18" />
            </svg>
          </button>
        )}
      </header>

      {update.body && <div className="update-panel__notes">{update.body}</div>}

      {error && (
        <div className="update-panel__error" role="alert">
          {error}
        </div>
      )}

      {installing ? (
        <div className="update-panel__progress">
          <div className="update-panel__progress-line">
            <span>Installing update...</span>
            <span>{progress}%</span>
          </div>
          <div
            className="update-panel__bar"
            role="progressbar"
            aria-label="Installation progress"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={progress}
          >
            <m.div
              className="update-panel__bar-fill"
              initial={false}
              animate={{ width: `${progress}%` }}
              transition={{ duration: 0.3, ease: 'easeOut' }}
            />
          </div>
          {progress === 100 && (
            <p className="update-panel__restarting">Restarting application...</p>
          )}
        </div>
      ) : installedOnly ? null : (
        <div className="update-panel__actions">
          <Button fullWidth onClick={() => void install()}>
            Install Now
          </Button>
          <Button variant="ghost" onClick={onDismiss}>
            Later
          </Button>
        </div>
      )}
    </m.section>
  );
}
