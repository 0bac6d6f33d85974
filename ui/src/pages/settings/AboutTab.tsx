import { useEffect, useState } from 'react';
import { FeedbackForm } from '../../feedback';
import { getAutoUpdateEnabled, resetOnboarding, setAutoUpdateEnabled } from '../../settings_store';
import { EXTERNAL_LINKS, Button, Card, CardHeader, Section, Toggle } from '../../controls';
import { checkForUpdates } from '../../updates';
import { APP_VERSION } from './constants';
import { openExternalLink } from './external_link';

function SoftwareUpdates() {
  const [autoUpdate, setAutoUpdate] = useState(true);
  const [checking, setChecking] = useState(false);
  const [result, setResult] = useState<string | null>(null);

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
    setAutoUpdateEnabled(enabled)
      .then(() => setAutoUpdate(enabled))
      .catch((error: unknown) => console.error('Error updating automatic updates:', error));
  };

  const check = async () => {
    setChecking(true);
    setResult(null);
    try {
      const update = await checkForUpdates();
      setResult(
        update ? `Update available: v${update.version}` : "You're running the latest version",
      );
    } catch (error) {
      console.error('Error checking for updates:', error);
      // A copy installed by a package manager (or outside a self-updating
      // folder) never updates itself; say so instead of failing silently.
      if (String(error).includes('updates are turned off')) {
        setResult('Updates come from where you installed Quorvil, such as your package manager');
      }
    } finally {
      setChecking(false);
    }
  };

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
          <p className="settings-muted">Check for updates automatically</p>
        </div>
        <Toggle checked={autoUpdate} onChange={changeAutoUpdate} labelledBy="auto-update-title" />
      </div>
      <Button variant="outline" fullWidth disabled={checking} onClick={() => void check()}>
        {checking ? 'Checking...' : 'Check for Updates'}
      </Button>
      {result && (
        <p className="about-result" role="status">
          {result}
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

export function AboutTab({ onRestartSetup }: { onRestartSetup: () => void }) {
  const [restarting, setRestarting] = useState(false);
  const restartSetup = async () => {
    setRestarting(true);
    try {
      await resetOnboarding();
      onRestartSetup();
    } catch (error) {
      console.error('Error restarting setup:', error);
      setRestarting(false);
    }
  };

  return (
    <Section title="About Quorvil">
      <div className="settings-cards">
        <Card>
          <CardHeader title="Send Feedback" />
          <FeedbackForm />
        </Card>
        <SoftwareUpdates />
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
