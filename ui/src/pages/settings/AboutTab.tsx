import { Suspense, useEffect, useState, useSyncExternalStore } from 'react';
import { downloadActivity, onDownloadOutcome } from '../../activity_stats';
import type { DownloadOutcome, ExportFormat } from '../../activity_stats';
import { getAutoUpdateEnabled, resetOnboarding, setAutoUpdateEnabled } from '../../settings_store';
import {
  EXTERNAL_LINKS,
  Button,
  Card,
  CardHeader,
  Section,
  Toggle,
  onDemand,
} from '../../controls';
import {
  canUpdateItself,
  checkForUpdatesNow,
  loadUpdateSupport,
  onCanUpdateItselfChange,
} from '../../updates';
import type { UpdateCheckResult, UpdateInfo } from '../../updates';
import { APP_VERSION } from './constants';
import { openExternalLink } from './external_link';

// The feedback form comes in its own script; the Settings page loads it ahead
// (preloadFeedbackForm) so that the About tab shows it at once.
const feedbackForm = onDemand(() =>
  import('../../feedback/FeedbackForm').then((m) => m.FeedbackForm),
);
const FeedbackForm = feedbackForm.View;
export const preloadFeedbackForm = feedbackForm.preload;

const UNSUPPORTED_TEXT =
  'Updates are off for this copy: install newer versions with your package manager, or the way you installed Quorvil.';

function useCanUpdateItself(): boolean | null {
  return useSyncExternalStore(onCanUpdateItselfChange, canUpdateItself);
}

function checkResultText(result: UpdateCheckResult): string {
  switch (result.kind) {
    case 'available':
      return `Update available: v${result.update.version}`;
    case 'latest':
      return "You're running the latest version";
    case 'unsupported': {
      // The back end's reason names what to do, which may not be a package manager.
      const why = /updates are turned off: (.+)$/s.exec(result.reason)?.[1];
      return why ? `Updates are off for this copy: ${why}.` : UNSUPPORTED_TEXT;
    }
    case 'failed':
      return `The check for updates failed: ${result.error}`;
  }
}

function SoftwareUpdates({ onUpdateFound }: { onUpdateFound?: (update: UpdateInfo) => void }) {
  const [autoUpdate, setAutoUpdate] = useState(true);
  const [checking, setChecking] = useState(false);
  const [result, setResult] = useState<UpdateCheckResult | null>(null);
  const [switchError, setSwitchError] = useState<string | null>(null);
  const selfUpdating = useCanUpdateItself();

  useEffect(() => {
    // The back end knows whether this copy updates itself; the switch says so from the start.
    void loadUpdateSupport();
  }, []);

  useEffect(() => {
    let live = true;
    getAutoUpdateEnabled()
      .then((enabled) => {
        if (live) setAutoUpdate(enabled);
      })
      .catch((error: unknown) => console.error('Error loading automatic updates setting:', error));
    return () => {
      live = false;
    };
  }, []);

  const changeAutoUpdate = (enabled: boolean) => {
    // Stored first, then shown: a failed write leaves the switch where it was.
    setSwitchError(null);
    setAutoUpdate(enabled);
    setAutoUpdateEnabled(enabled).catch((error: unknown) => {
      console.error('Error updating automatic updates:', error);
      setAutoUpdate(!enabled);
      setSwitchError(`The automatic updates setting was not saved (${String(error)}).`);
    });
  };

  const check = async () => {
    setChecking(true);
    setResult(null);
    const answer = await checkForUpdatesNow();
    setResult(answer);
    setChecking(false);
    if (answer.kind === 'available') onUpdateFound?.(answer.update);
  };

  const cannotUpdate = selfUpdating === false;
  return (
    <Card>
      <CardHeader title="Software Updates" />
      <div className="about-version">
        <span className="settings-muted">Current Version</span>
        <strong>v{APP_VERSION}</strong>
      </div>
      <div className="about-row">
        <div>
          <p className="about-row__title" id="auto-update-title">
            Automatic Updates
          </p>
          <p className="settings-muted" id="auto-update-line">
            {cannotUpdate ? 'This copy does not update itself' : 'Check for updates automatically'}
          </p>
        </div>
        <Toggle
          checked={autoUpdate && !cannotUpdate}
          onChange={changeAutoUpdate}
          disabled={cannotUpdate}
          labelledBy="auto-update-title"
          describedBy="auto-update-line"
        />
      </div>
      {switchError && (
        <p className="about-result about-result--error" role="alert">
          {switchError}
        </p>
      )}
      <Button variant="outline" fullWidth disabled={checking} onClick={() => void check()}>
        {checking ? 'Checking...' : 'Check for Updates'}
      </Button>
      {result && (
        <p
          className={`about-result${result.kind === 'failed' ? ' about-result--error' : ''}`}
          role="status"
        >
          {checkResultText(result)}
        </p>
      )}
    </Card>
  );
}

/** What the export line says about the file last handed to a download. */
interface ExportNote {
  name: string;
  text: string;
  failed: boolean;
}

function outcomeNote(ended: DownloadOutcome): ExportNote | null {
  switch (ended.outcome) {
    case 'saved':
      return { name: ended.name, text: `Saved to ${ended.path}`, failed: false };
    case 'cancelled':
      return null;
    case 'failed':
      return { name: ended.name, text: `The export failed (${ended.error}).`, failed: true };
  }
}

function YourData() {
  const [note, setNote] = useState<ExportNote | null>(null);
  // Only the host knows whether the file was saved, where, or not at all.
  useEffect(
    () =>
      onDownloadOutcome((ended) =>
        setNote((shown) => (shown?.name === ended.name ? outcomeNote(ended) : shown)),
      ),
    [],
  );
  const save = (format: ExportFormat) => {
    try {
      const name = downloadActivity(format);
      setNote({ name, text: `Saving ${name}...`, failed: false });
    } catch (error) {
      console.error('Error exporting activity:', error);
      setNote({ name: '', text: `The export failed (${String(error)}).`, failed: true });
    }
  };
  return (
    <Card>
      <CardHeader
        title="Your Data"
        subtitle="Your daily history and statistics, kept on this computer"
      />
      <div className="about-export">
        <Button variant="outline" size="sm" onClick={() => save('json')}>
          Export as JSON
        </Button>
        <Button variant="outline" size="sm" onClick={() => save('csv')}>
          Export as CSV
        </Button>
      </div>
      {note && (
        <p className={`about-result${note.failed ? ' about-result--error' : ''}`} role="status">
          {note.text}
        </p>
      )}
    </Card>
  );
}

function LinkRow({ label, address }: { label: string; address: string }) {
  return (
    <button type="button" className="link-row" onClick={() => void openExternalLink(address)}>
      <span>{label}</span>
      <span aria-hidden="true">→</span>
    </button>
  );
}

export function AboutTab({
  onRestartSetup,
  onUpdateFound,
}: {
  onRestartSetup: () => void;
  onUpdateFound?: (update: UpdateInfo) => void;
}) {
  const [restarting, setRestarting] = useState(false);
  const [restartFailure, setRestartFailure] = useState<string | null>(null);
  const restartSetup = async () => {
    setRestarting(true);
    setRestartFailure(null);
    try {
      await resetOnboarding();
      onRestartSetup();
    } catch (error) {
      console.error('Error restarting setup:', error);
      setRestartFailure(error instanceof Error ? error.message : String(error));
      setRestarting(false);
    }
  };

  return (
    <Section title="About Quorvil">
      <div className="settings-cards">
        <Card>
          <CardHeader title="Send Feedback" />
          <Suspense fallback={null}>
            <FeedbackForm />
          </Suspense>
        </Card>
        <SoftwareUpdates onUpdateFound={onUpdateFound} />
        <YourData />
        <Card>
          <CardHeader title="Help &amp; Support" />
          <div className="link-rows">
            <LinkRow label="📖 FAQ & Documentation" address={EXTERNAL_LINKS.FAQ} />
            <LinkRow label="📧 Contact Support" address={EXTERNAL_LINKS.SUPPORT_EMAIL} />
          </div>
        </Card>
        <Card>
          <CardHeader title="Setup" />
          <p className="settings-muted about-setup">
            Re-run the initial setup wizard to reconfigure Quorvil.
          </p>
          <Button variant="outline" disabled={restarting} onClick={() => void restartSetup()}>
            Restart Setup
          </Button>
          {restartFailure !== null && (
            <p className="about-result about-result--error" role="alert">
              Setup could not be restarted ({restartFailure}).
            </p>
          )}
        </Card>
        <footer className="about-footer">
          <p>© 2026 Quorvil. All rights reserved.</p>
          <p>
            <button
              type="button"
              className="text-button"
              onClick={() => void openExternalLink(EXTERNAL_LINKS.PRIVACY)}
            >
              Privacy Policy
            </button>
            <span aria-hidden="true"> • </span>
            <button
              type="button"
              className="text-button"
              onClick={() => void openExternalLink(EXTERNAL_LINKS.TERMS)}
            >
              Terms of Service
            </button>
          </p>
        </footer>
      </div>
    </Section>
  );
}
