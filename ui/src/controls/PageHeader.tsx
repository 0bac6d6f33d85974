import type { ReactNode } from 'react';

export interface PageHeaderProps {
  icon: ReactNode;
  title: string;
  subtitle?: string;
}

/** The heading row of a page: a rounded tile with the icon, the title over the subtitle. */
export function PageHeader({ icon, title, subtitle }: PageHeaderProps) {
  return (
    <header className="page-header">
      <div className="page-header__tile" aria-hidden="true">
        {icon}
      </div>
      <div>
        <h1 className="page-header__title">{title}</h1>
        {subtitle && <p className="page-header__subtitle">{subtitle}</p>}
      </div>
    </header>
  );
}
