import type { ReactNode } from 'react';

export interface SectionProps {
  title: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  className?: string;
}

export function Section({ title, description, children, className }: SectionProps) {
  return (
    <section className={`q-section${className ? ` ${className}` : ''}`}>
      <h2 className="q-section__title">{title}</h2>
      {description && <p className="q-section__description">{description}</p>}
      <div className="q-section__body">{children}</div>
    </section>
  );
}

export interface StatusDotProps {
  active: boolean;
  pulse?: boolean;
  label?: string;
}

export function StatusDot({ active, pulse = true, label }: StatusDotProps) {
  const classes = ['q-status-dot'];
  if (active) classes.push('q-status-dot--active');
  if (active && pulse) classes.push('q-status-dot--pulse');
  return (
    <span
      className={classes.join(' ')}
      role={label ? 'img' : undefined}
      aria-label={label}
      aria-hidden={label ? undefined : true}
    />
  );
}

export function LoadingState({ message = 'Loading...' }: { message?: string }) {
  return (
    <div className="q-loading" role="status" aria-live="polite">
      <span className="q-spinner" aria-hidden="true" />
      <p className="q-loading__message">{message}</p>
    </div>
  );
}
