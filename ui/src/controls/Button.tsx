import type { ButtonHTMLAttributes, ReactNode } from 'react';

export type ButtonVariant = 'primary' | 'secondary' | 'outline' | 'ghost' | 'danger';
export type ControlSize = 'sm' | 'md' | 'lg';

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ControlSize;
  isLoading?: boolean;
  leftIcon?: ReactNode;
  rightIcon?: ReactNode;
  fullWidth?: boolean;
}

/** While loading it shows a spinner in place of its content and cannot be pressed. */
export function Button({
  variant = 'primary',
  size = 'md',
  isLoading = false,
  leftIcon,
  rightIcon,
  fullWidth = false,
  disabled,
  className,
  children,
  type = 'button',
  ...props
}: ButtonProps) {
  const classes = ['q-button', `q-button--${variant}`, `q-button--${size}`];
  if (fullWidth) classes.push('q-button--full');
  if (className) classes.push(className);
  return (
    <button
      type={type}
      className={classes.join(' ')}
      disabled={disabled || isLoading}
      aria-busy={isLoading || undefined}
      {...props}
    >
      {isLoading ? (
        <span className="q-spinner q-spinner--small" role="status" aria-label="Loading" />
      ) : (
        <>
          {leftIcon && <span className="q-button__icon">{leftIcon}</span>}
          {children}
          {rightIcon && <span className="q-button__icon">{rightIcon}</span>}
        </>
      )}
    </button>
  );
}
