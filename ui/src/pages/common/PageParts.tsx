import type { ReactNode } from 'react';
import './pages.css';

/** A page's loading view: its sign pulsing slowly above "Loading...". */
export function PageLoading({ sign }: { sign: string }) {
  return (
    <div className="page-loading" role="status">
      <span className="page-loading__sign" aria-hidden="true">
        {sign}
      </span>
      <p>Loading...</p>
    </div>
  );
}

/** Shown when a page's settings could not be read and it fell back to the defaults. */
export function LoadFailureNotice() {
  return (
    <p className="page-notice" role="alert">
      Your settings could not be read, so the defaults are shown; your reminders may be using other
      values. A change you make here says so if it cannot be saved.
    </p>
  );
}

/** A figure over its caption. */
export function StatTile({
  value,
  caption,
  tone,
}: {
  value: ReactNode;
  caption: string;
  tone?: string;
}) {
  return (
    <div className={`stat-tile${tone ? ` stat-tile--${tone}` : ''}`}>
      <span className="stat-tile__value">{value}</span>
      <span className="stat-tile__caption">{caption}</span>
    </div>
  );
}
