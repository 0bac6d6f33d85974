import type { ReactNode } from 'react';
import './pages.css';

/** The heading of a page: a sign in a tile, the title and a line beneath. */
export function PageHeader({
  sign,
  title,
  subtitle,
  children,
}: {
  sign: ReactNode;
  title: string;
  subtitle: ReactNode;
  children?: ReactNode;
}) {
  return (
    <header className="page-header">
      <div className="page-header__tile" aria-hidden="true">
        {sign}
      </div>
      <div>
        <h1 className="page-header__title">{title}</h1>
        <p className="page-header__subtitle">{subtitle}</p>
      </div>
      {children}
    </header>
  );
}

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
      Your settings could not be loaded, so the defaults are shown. Changes you make here are still
      saved.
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
