import { useCallback, useEffect, useState } from 'react';
import type { ChangeOutcome } from '../../settings_store';

/** The text a page shows for a change that did not fully go through. */
export function unsavedText(what: string, outcome: ChangeOutcome): string | null {
  if (outcome.ok) return null;
  const reason = outcome.error instanceof Error ? outcome.error.message : String(outcome.error);
  return outcome.stage === 'store'
    ? `Your change to ${what} was not saved (${reason}), so the saved value is shown again.`
    : `Your change to ${what} was saved, but the running reminders did not take it (${reason}). It applies from the next start.`;
}

/**
 * The page's note about the last change that did not go through, with the
 * means to report one (or to say something else that went wrong with a
 * change) and to close it (its button or Escape).
 */
export function useSaveNotice(): {
  notice: string | null;
  report: (what: string, outcome: ChangeOutcome) => void;
  tell: (text: string) => void;
  dismiss: () => void;
} {
  const [notice, setNotice] = useState<string | null>(null);
  const report = useCallback((what: string, outcome: ChangeOutcome) => {
    const text = unsavedText(what, outcome);
    if (text) setNotice(text);
  }, []);
  const dismiss = useCallback(() => setNotice(null), []);
  // The notice listens before the window's other keys and takes the press,
  // so one Escape closes only the notice.
  useEffect(() => {
    if (!notice) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      event.preventDefault();
      setNotice(null);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [notice]);
  return { notice, report, tell: setNotice, dismiss };
}

export function SaveNotice({
  notice,
  onDismiss,
}: {
  notice: string | null;
  onDismiss: () => void;
}) {
  if (!notice) return null;
  return (
    <div className="page-notice page-notice--error" role="alert">
      <p>{notice}</p>
      <button type="button" className="page-notice__close" onClick={onDismiss}>
        Close
      </button>
    </div>
  );
}
