import { AnimatePresence, motion } from 'framer-motion';
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ComponentType } from 'react';
import { appWindow } from '../bridge';
import { OnboardingWizard } from '../onboarding';
import { AppearancePage } from '../pages/appearance';
import { DashboardPage } from '../pages/dashboard';
import { SchedulePage } from '../pages/schedule';
import { SettingsPage } from '../pages/settings';
import { ShortcutsPage } from '../pages/shortcuts';
import { StandReminderPage } from '../pages/stand';
import { WaterReminderPage } from '../pages/water';
import {
  checkNotificationPermission,
  initReminderSystem,
  openNotificationSettings,
} from '../reminders';
import type { StopOperation } from '../reminders';
import { getOnboardingCompleted, sendStoredReminderSettings } from '../settings_store';
import { UpdatePanel, checkForUpdatesOnStartup } from '../updates';
import type { UpdateInfo } from '../updates';
import { handleHelpShortcut } from './help_shortcut';
import { readLastPage, rememberPage } from './navigation';
import type { PageId } from './navigation';
import { NotificationBanner } from './NotificationBanner';
import { Sidebar } from './Sidebar';
import './shell.css';

export const STARTUP_UPDATE_CHECK_DELAY_MS = 3000;

type Onboarding = 'unknown' | 'needed' | 'not-needed';

const PAGES: Record<Exclude<PageId, 'settings'>, ComponentType> = {
  dashboard: DashboardPage,
  water: WaterReminderPage,
  stand: StandReminderPage,
  schedule: SchedulePage,
  shortcuts: ShortcutsPage,
  appearance: AppearancePage,
};

/** Raises and focuses this window, so a first start greets the user. */
async function showOwnWindow(): Promise<void> {
  try {
    await appWindow.show();
    await appWindow.setFocus();
  } catch (error) {
    console.error('Error showing the settings window:', error);
  }
}

function LoadingView() {
  return (
    <div className="app-loading" role="status">
      <img className="app-loading__logo" src="/logo.png" alt="" width={64} height={64} />
      <p>Loading...</p>
    </div>
  );
}

function startDraggingWindow(event: React.MouseEvent<HTMLDivElement>): void {
  if (event.button !== 0 || event.target !== event.currentTarget) return;
  // The shell moves the window; where it offers no such call the strip stays still.
  appWindow.startDragging().catch(() => {});
}

function MainView({
  page,
  onSelectPage,
  noticeShown,
  onDismissNotice,
  onRestartSetup,
}: {
  page: PageId;
  onSelectPage: (page: PageId) => void;
  noticeShown: boolean;
  onDismissNotice: () => void;
  onRestartSetup: () => void;
}) {
  const Page = page === 'settings' ? null : PAGES[page];
  return (
    <div className="app-frame">
      <div
        className="drag-strip"
        data-quorvil-drag-region
        onMouseDown={startDraggingWindow}
        aria-hidden="true"
      />
      <Sidebar current={page} onSelect={onSelectPage} />
      <main className="content">
        <AnimatePresence initial={false}>
          {noticeShown && (
            <NotificationBanner
              key="notice"
              onOpenSettings={() => void openNotificationSettings()}
              onDismiss={onDismissNotice}
            />
          )}
        </AnimatePresence>
        <motion.div
          key={page}
          className="content__page"
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          transition={{ duration: 0.2 }}
        >
          {Page ? <Page /> : <SettingsPage onRestartSetup={onRestartSetup} />}
        </motion.div>
      </main>
    </div>
  );
}

export function App() {
  const [page, setPage] = useState<PageId>(readLastPage);
  const [onboarding, setOnboarding] = useState<Onboarding>('unknown');
  const [noticeShown, setNoticeShown] = useState(false);
  const [noticeDismissed, setNoticeDismissed] = useState(false);
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const engineBroughtUpToDate = useRef(false);

  useEffect(() => rememberPage(page), [page]);

  useEffect(() => {
    window.addEventListener('keydown', handleHelpShortcut);
    return () => window.removeEventListener('keydown', handleHelpShortcut);
  }, []);

  useEffect(() => {
    let live = true;
    getOnboardingCompleted()
      .then((completed) => {
        if (live) setOnboarding(completed ? 'not-needed' : 'needed');
      })
      .catch((error: unknown) => {
        // Without a readable store the reminders still run on the engine's defaults.
        console.error('Error reading onboarding state:', error);
        if (live) setOnboarding('not-needed');
      });
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    let live = true;
    const timer = window.setTimeout(() => {
      void checkForUpdatesOnStartup().then((found) => {
        if (live && found) setUpdate(found);
      });
    }, STARTUP_UPDATE_CHECK_DELAY_MS);
    return () => {
      live = false;
      window.clearTimeout(timer);
    };
  }, []);

  // Reminder handling runs exactly while the main view is in force.
  useEffect(() => {
    if (onboarding !== 'not-needed') return;
    let stops: StopOperation[] = [];
    let stopped = false;
    initReminderSystem()
      .then((operations) => {
        if (stopped) operations.forEach((stop) => stop());
        else stops = operations;
      })
      .catch((error: unknown) => console.error('Error initializing reminder system:', error));
    return () => {
      stopped = true;
      stops.forEach((stop) => stop());
    };
  }, [onboarding]);

  useEffect(() => {
    if (onboarding === 'needed') void showOwnWindow();
    if (onboarding === 'not-needed' && !engineBroughtUpToDate.current) {
      engineBroughtUpToDate.current = true;
      // The root element says when the engine holds the stored choices, so
      // whoever drives the app from outside knows when start-up is over.
      void sendStoredReminderSettings().finally(() => {
        document.documentElement.dataset.engineSynced = 'true';
      });
    }
  }, [onboarding]);

  useEffect(() => {
    if (onboarding !== 'not-needed' || noticeDismissed) return;
    let live = true;
    void checkNotificationPermission().then((granted) => {
      if (live) setNoticeShown(!granted);
    });
    return () => {
      live = false;
    };
    // The answer is asked once each time the main view appears.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [onboarding]);

  const dismissNotice = useCallback(() => {
    setNoticeDismissed(true);
    setNoticeShown(false);
  }, []);

  let view;
  if (onboarding === 'unknown') view = <LoadingView />;
  else if (onboarding === 'needed')
    view = <OnboardingWizard onComplete={() => setOnboarding('not-needed')} />;
  else
    view = (
      <MainView
        page={page}
        onSelectPage={setPage}
        noticeShown={noticeShown && !noticeDismissed}
        onDismissNotice={dismissNotice}
        onRestartSetup={() => setOnboarding('needed')}
      />
    );

  return (
    <>
      {view}
      <div className="update-slot">
        <UpdatePanel update={update} onDismiss={() => setUpdate(null)} />
      </div>
    </>
  );
}
