import { m } from 'framer-motion';
import type { HTMLMotionProps } from 'framer-motion';
import type { ReactNode } from 'react';

export type CardVariant = 'default' | 'glass' | 'elevated' | 'gradient';
export type CardPadding = 'none' | 'sm' | 'md' | 'lg';

export interface CardProps extends HTMLMotionProps<'div'> {
  variant?: CardVariant;
  padding?: CardPadding;
  hover?: boolean;
}

/** A rounded panel; takes animation props (an `m` element) for an entry animation. */
export function Card({
  variant = 'default',
  padding = 'md',
  hover = false,
  className,
  children,
  ...props
}: CardProps) {
  const classes = ['q-card', `q-card--${variant}`, `q-card--pad-${padding}`];
  if (hover) classes.push('q-card--hover');
  if (className) classes.push(className);
  return (
    <m.div
      className={classes.join(' ')}
      whileHover={hover ? { y: -2 } : undefined}
      transition={{ duration: 0.2 }}
      {...props}
    >
      {children}
    </m.div>
  );
}

export interface CardHeaderProps {
  title: ReactNode;
  subtitle?: ReactNode;
  icon?: ReactNode;
  action?: ReactNode;
}

export function CardHeader({ title, subtitle, icon, action }: CardHeaderProps) {
  return (
    <div className="q-card-header">
      {icon && <div className="q-card-header__icon">{icon}</div>}
      <div className="q-card-header__text">
        <h3 className="q-card-header__title">{title}</h3>
        {subtitle && <p className="q-card-header__subtitle">{subtitle}</p>}
      </div>
      {action && <div className="q-card-header__action">{action}</div>}
    </div>
  );
}
