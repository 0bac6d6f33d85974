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

/** Entry animation of a card: fades in rising 20 pixels over 0.3 s after `delay` seconds. */
export function riseIn(delay: number, duration = 0.3) {
  return {
    initial: { opacity: 0, y: 20 },
    animate: { opacity: 1, y: 0 },
    transition: { duration, delay, ease: 'easeOut' as const },
  };
}
