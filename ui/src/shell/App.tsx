import { AnimatePresence, motion } from 'framer-motion';
import { Suspense, useCallback, useEffect, useRef, useState } from 'react';
import { mergeActivityJournal } from '../activity_stats';
import { appWindow, listen, pendingUpdate } from '../bridge';
import type { FoundUpdate } from '../bridge';
import {
  checkNotificationPermission,
  initReminderSystem,
  openNotificationSettings,
} from '../reminders';
import type { StopOperation } from '../reminders';
import { getOnboardingCompleted, sendStoredReminderSettings } from '../settings_store';
import { useEntranceAllowed } from '../theme';
import type { UpdateInfo } from '../updates';
import { handleHelpShortcut } from './help_shortcut';
import { OnboardingWizard, PAGES, SettingsPage, UpdatePanel } from './lazy_views';
import { readLastPage, rememberPage } from './navigation';
import type { PageId } from './navigation';
import { NotificationBanner } from './NotificationBanner';
import { Sidebar } from './Sidebar';
import './shell.css';

type Onboarding = 'unknown' | 'needed' | 'not-needed';

/** Raises and focuses this window, so a first start greets the user. */
async function showOwnWindow(): Promise<void> {
  try {
    await appWindow.show();
    await appWindow.setFocus();
  } catch (error) {
    console.error('Error showing the settings window:', error);
  }
}

function toUpdateInfo(found: FoundUpdate): UpdateInfo {
  const info: UpdateInfo = { version: found.version, currentVersion: found.currentVersion };
  if (typeof found.date === 'string') info.date = found.date;
  if (typeof found.body === 'string') info.body = found.body;
  return info;
}

function LoadingView() {
  return (
    <div className="app-loading" role="status">
      <img className="app-loading__logo" src="/logo.svg" alt="" width={64} height={64} />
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
  const entering = useEntranceAllowed();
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
          initial={entering ? { opacity: 0 } : false}
          animate={{ opacity: 1 }}
          transition={{ duration: 0.2 }}
        >
          <Suspense fallback={null}>
            {Page ? <Page /> : <SettingsPage onRestartSetup={onRestartSetup} />}
          </Suspense>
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
    // What the back end counted while no page was loaded is merged before any page reads the statistics.
    Promise.all([getOnboardingCompleted(), mergeActivityJournal()])
      .then(([completed]) => {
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

  // The back end checks for updates at start-up; a found update waits for the
  // page or reaches it while it is loaded.
  useEffect(() => {
    let live = true;
    const show = (found: FoundUpdate | null) => {
      if (live && found) setUpdate(toUpdateInfo(found));
    };
    const stopListening = listen<FoundUpdate>('update:available', (event) => show(event.payload));
    stopListening.catch((error: unknown) => console.error('Error listening for updates:', error));
    pendingUpdate
      .take()
      .then(show)
      .catch((error: unknown) => console.error('Error reading the pending update:', error));
    return () => {
      live = false;
      void stopListening.then((stop) => stop()).catch(() => {});
    };
  }, []);

  // Counts taken on the back end's notifications while this page is loaded are merged as they come.
  useEffect(() => {
    const stopListening = listen('activity:recorded', () => void mergeActivityJournal());
    stopListening.catch((error: unknown) => console.error('Error listening for activity:', error));
    return () => void stopListening.then((stop) => stop()).catch(() => {});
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
    view = (
      <Suspense fallback={<LoadingView />}>
        <OnboardingWizard onComplete={() => setOnboarding('not-needed')} />
      </Suspense>
    );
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
