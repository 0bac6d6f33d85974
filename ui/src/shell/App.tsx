import { AnimatePresence, m } from 'framer-motion';
import { Suspense, useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { mergeActivityJournal } from '../activity_stats';
import { listen, notificationNotice, pendingUpdate } from '../bridge';
import type { FoundUpdate } from '../bridge';
import { unsavedText } from '../pages/common/SaveNotice';
import { matchShortcut } from '../pages/shortcuts/shortcut_groups';
import type { ShortcutId } from '../pages/shortcuts/shortcut_groups';
import {
  checkNotificationPermission,
  handleReminderDone,
  initReminderSystem,
  openNotificationSettings,
} from '../reminders';
import type { StopOperation } from '../reminders';
import {
  applyReminderChange,
  getOnboardingCompleted,
  getStandEnabled,
  getWaterEnabled,
  sendStoredReminderSettings,
} from '../settings_store';
import { useEntranceAllowed } from '../theme';
import type { UpdateInfo } from '../updates';
import { handleHelpShortcut } from './help_shortcut';
import {
  OnboardingWizard,
  PAGES,
  SettingsPage,
  UpdatePanel,
  preloadOnboardingWizard,
  preloadPage,
} from './lazy_views';
import { readLastPage, rememberPage } from './navigation';
import type { PageId } from './navigation';
import { NotificationBanner } from './NotificationBanner';
import { Sidebar } from './Sidebar';
import { TrayNotice } from './TrayNotice';
import './shell.css';

type Onboarding = 'unknown' | 'needed' | 'not-needed';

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

const GO_TO: Partial<Record<ShortcutId, PageId>> = {
  'go-dashboard': 'dashboard',
  'go-water': 'water',
  'go-stand': 'stand',
  'go-schedule': 'schedule',
  'go-shortcuts': 'shortcuts',
  'go-appearance': 'appearance',
  'go-settings': 'settings',
};

/** How long the line that confirms a shortcut's action stays. */
export const SHORTCUT_NOTE_MS = 4000;

/** Turns a reminder on or off from the keyboard, like its switch: stored, then sent. */
async function switchReminder(kind: 'water' | 'stand', on?: boolean): Promise<string> {
  const name = kind === 'water' ? 'waterEnabled' : 'standEnabled';
  const current = await (kind === 'water' ? getWaterEnabled() : getStandEnabled());
  const next = on ?? !current;
  const outcome = await applyReminderChange(name, next, current, () => {});
  const label = kind === 'water' ? 'Water reminders' : 'Stand-up reminders';
  if (!outcome.ok && outcome.stage === 'store') {
    console.error(`Error updating ${kind} enabled:`, outcome.error);
    return `${label} could not be changed (${String(outcome.error)}).`;
  }
  if (!outcome.ok) {
    console.error(`Error updating ${kind} enabled:`, outcome.error);
    return unsavedText(`${kind === 'water' ? 'water' : 'stand-up'} reminders`, outcome)!;
  }
  return `${label} ${next ? 'on' : 'off'}.`;
}

/** Carries out a reminder shortcut and answers the line that confirms it. */
async function runReminderShortcut(id: ShortcutId): Promise<string | null> {
  switch (id) {
    case 'toggle-water':
      return switchReminder('water');
    case 'toggle-stand':
      return switchReminder('stand');
    case 'pause-both': {
      const lines = [await switchReminder('water', false), await switchReminder('stand', false)];
      return lines.every((line) => line.endsWith(' off.'))
        ? 'Both reminders paused.'
        : lines.join(' ');
    }
    case 'log-water':
    case 'log-stand': {
      const kind = id === 'log-water' ? 'water' : 'stand';
      try {
        await handleReminderDone(kind);
        return kind === 'water' ? 'Water intake logged.' : 'Stand-up break logged.';
      } catch (error) {
        console.error('Error logging from the keyboard:', error);
        return `That could not be logged (${String(error)}).`;
      }
    }
    default:
      return null;
  }
}

/**
 * Moves focus to a newly shown page's heading, so keyboard and screen-reader
 * users land there. Until the page has drawn its heading (it may still be
 * loading) the page's frame holds the focus; the answer stops waiting.
 */
function focusNewContent(container: HTMLElement | null): () => void {
  if (!container) return () => {};
  const focusHeading = () => {
    const heading = container.querySelector<HTMLElement>('h1');
    if (!heading) return false;
    if (!heading.hasAttribute('tabindex')) heading.setAttribute('tabindex', '-1');
    heading.focus({ preventScroll: true });
    return true;
  };
  if (focusHeading()) return () => {};
  container.focus({ preventScroll: true });
  const observer = new MutationObserver(() => {
    if (document.activeElement !== container) observer.disconnect();
    else if (focusHeading()) observer.disconnect();
  });
  observer.observe(container, { childList: true, subtree: true });
  return () => observer.disconnect();
}

function MainView({
  page,
  pageVersion,
  onSelectPage,
  noticeShown,
  onDismissNotice,
  onRestartSetup,
  onUpdateFound,
  note,
}: {
  page: PageId;
  pageVersion: number;
  onSelectPage: (page: PageId) => void;
  noticeShown: boolean;
  onDismissNotice: () => void;
  onRestartSetup: () => void;
  onUpdateFound: (update: UpdateInfo) => void;
  note: string | null;
}) {
  const Page = page === 'settings' ? null : PAGES[page];
  const entering = useEntranceAllowed();
  const content = useRef<HTMLDivElement>(null);
  const shownPage = useRef(page);
  useLayoutEffect(() => {
    if (shownPage.current === page) return;
    shownPage.current = page;
    return focusNewContent(content.current);
  }, [page]);
  return (
    <div className="app-frame">
      <Sidebar current={page} onSelect={onSelectPage} />
      <main className="content">
        <TrayNotice />
        <AnimatePresence initial={false}>
          {noticeShown && (
            <NotificationBanner
              key="notice"
              onOpenSettings={openNotificationSettings}
              onDismiss={onDismissNotice}
            />
          )}
        </AnimatePresence>
        <p className="shortcut-note" role="status">
          {note}
        </p>
        <m.div
          key={`${page}-${pageVersion}`}
          ref={content}
          tabIndex={0}
          className="content__page"
          initial={entering ? { opacity: 0 } : false}
          animate={{ opacity: 1 }}
          transition={{ duration: 0.2 }}
        >
          <Suspense fallback={null}>
            {Page ? (
              <Page />
            ) : (
              <SettingsPage onRestartSetup={onRestartSetup} onUpdateFound={onUpdateFound} />
            )}
          </Suspense>
        </m.div>
      </main>
    </div>
  );
}

/** A field that takes typed text, where the keys pressed are the field's own. */
function typingIn(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLInputElement) return !NOT_TYPED.has(target.type);
  return target.isContentEditable || target instanceof HTMLTextAreaElement;
}

/** Inputs that take no typed text: a shortcut pressed on them is the window's. */
const NOT_TYPED = new Set(['checkbox', 'radio', 'range', 'button', 'submit', 'reset', 'color']);

export function App() {
  const [page, setPage] = useState<PageId>(readLastPage);
  const [onboarding, setOnboarding] = useState<Onboarding>('unknown');
  const [noticeShown, setNoticeShown] = useState(false);
  const [noticeDismissed, setNoticeDismissed] = useState(false);
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const [pageVersion, setPageVersion] = useState(0);
  const [note, setNote] = useState<string | null>(null);
  const engineBroughtUpToDate = useRef(false);

  useEffect(() => rememberPage(page), [page]);

  useEffect(() => {
    window.addEventListener('keydown', handleHelpShortcut);
    return () => window.removeEventListener('keydown', handleHelpShortcut);
  }, []);

  useEffect(() => {
    let live = true;
    // A returning user sees the page shown last: its script loads while the
    // setup state is read, and the main view comes once that page can be
    // drawn at once (a view still loading would leave the content empty).
    const lastPage = preloadPage(readLastPage());
    // What the back end counted while no page was loaded is merged before any page reads the statistics.
    Promise.all([getOnboardingCompleted(), mergeActivityJournal()])
      .then(async ([completed]) => {
        await (completed ? lastPage : preloadOnboardingWizard());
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

  // The back end checks for updates at start-up; a found update waits for
  // every page until the user dismisses it, or reaches a loaded page at once.
  useEffect(() => {
    let live = true;
    const show = (found: FoundUpdate | null) => {
      if (live && found) setUpdate(toUpdateInfo(found));
    };
    const stopListening = listen<FoundUpdate>('update:available', (event) => show(event.payload));
    stopListening.catch((error: unknown) => console.error('Error listening for updates:', error));
    pendingUpdate
      .get()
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
    // Only the tray process shows the window (a first start opens it there):
    // a page loaded early for the tray menu stays hidden, also during setup.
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
    void (async () => {
      // A page loaded earlier in this run may have had it dismissed.
      const dismissed = await notificationNotice.dismissed().catch(() => false);
      if (!live) return;
      if (dismissed) {
        setNoticeDismissed(true);
        return;
      }
      const granted = await checkNotificationPermission();
      if (live) setNoticeShown(!granted);
    })();
    return () => {
      live = false;
    };
    // The answer is asked once each time the main view appears.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [onboarding]);

  // Dismissed here, it is offered by no page loaded later in this run.
  const dismissUpdate = useCallback(() => {
    setUpdate(null);
    pendingUpdate
      .dismiss()
      .catch((error: unknown) => console.error('Error dismissing the update:', error));
  }, []);

  const dismissNotice = useCallback(() => {
    setNoticeDismissed(true);
    setNoticeShown(false);
    notificationNotice
      .dismiss()
      .catch((error: unknown) => console.error('Error keeping the notice dismissed:', error));
  }, []);

  useEffect(() => {
    if (!note) return;
    const timer = window.setTimeout(() => setNote(null), SHORTCUT_NOTE_MS);
    return () => window.clearTimeout(timer);
  }, [note]);

  // The window's own shortcuts (the help shortcut has its own listener).
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.repeat) return;
      const id = matchShortcut(event);
      if (!id || id === 'help') return;
      // Keys pressed in a field the user types in belong to the field: a
      // shortcut would draw the page afresh and lose what was typed.
      if (typingIn(event.target)) return;
      if (id === 'close') {
        // Escape on an open list closes the list.
        if (event.target instanceof HTMLSelectElement) return;
        // The update panel takes Escape first; then the notices go.
        setNote(null);
        if (noticeShown && !noticeDismissed) dismissNotice();
        return;
      }
      if (onboarding !== 'not-needed') return;
      event.preventDefault();
      const target = GO_TO[id];
      if (target) {
        setPage(target);
        return;
      }
      void runReminderShortcut(id).then((line) => {
        if (line === null) return;
        setNote(line);
        // The page on screen reads its settings afresh.
        setPageVersion((version) => version + 1);
      });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onboarding, noticeShown, noticeDismissed, dismissNotice]);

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
        pageVersion={pageVersion}
        note={note}
        onUpdateFound={setUpdate}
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
        <UpdatePanel update={update} onDismiss={dismissUpdate} />
      </div>
    </>
  );
}
