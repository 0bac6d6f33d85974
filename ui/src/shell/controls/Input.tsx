import { useId } from 'react';
import type { InputHTMLAttributes, ReactNode, SelectHTMLAttributes } from 'react';
import type { ControlSize } from './Button';

export interface InputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'size'> {
  label?: ReactNode;
  error?: string;
  hint?: string;
  leftIcon?: ReactNode;
  rightIcon?: ReactNode;
  size?: ControlSize;
}

/** A labelled field; an error shows under it in place of the hint. */
export function Input({
  label,
  error,
  hint,
  leftIcon,
  rightIcon,
  size = 'md',
  id,
  className,
  ...props
}: InputProps) {
  const generated = useId();
  const fieldId = id ?? generated;
  const noteId = `${fieldId}-note`;
  const note = error ?? hint;
  return (
    <div className={`q-field q-field--${size}${className ? ` ${className}` : ''}`}>
      {label && (
        <label className="q-field__label" htmlFor={fieldId}>
          {label}
        </label>
      )}
      <div className={`q-field__box${error ? ' q-field__box--error' : ''}`}>
        {leftIcon && <span className="q-field__icon">{leftIcon}</span>}
        <input
          id={fieldId}
          className="q-field__input"
          aria-invalid={error ? true : undefined}
          aria-describedby={note ? noteId : undefined}
          {...props}
        />
        {rightIcon && <span className="q-field__icon">{rightIcon}</span>}
      </div>
      {note && (
        <p id={noteId} className={error ? 'q-field__error' : 'q-field__hint'}>
          {note}
        </p>
      )}
    </div>
  );
}

export interface SelectOption {
  value: string | number;
  label: string;
  disabled?: boolean;
}

export interface SelectProps extends Omit<SelectHTMLAttributes<HTMLSelectElement>, 'size'> {
  label?: ReactNode;
  options: readonly SelectOption[];
  error?: string;
  size?: ControlSize;
}

export function Select({
  label,
  options,
  error,
  size = 'md',
  id,
  className,
  ...props
}: SelectProps) {
  const generated = useId();
  const fieldId = id ?? generated;
  const errorId = `${fieldId}-error`;
  return (
    <div className={`q-field q-field--${size}${className ? ` ${className}` : ''}`}>
      {label && (
        <label className="q-field__label" htmlFor={fieldId}>
          {label}
        </label>
      )}
      <div className={`q-field__box q-field__box--select${error ? ' q-field__box--error' : ''}`}>
        <select
          id={fieldId}
          className="q-field__input q-field__select"
          aria-invalid={error ? true : undefined}
          aria-describedby={error ? errorId : undefined}
          {...props}
        >
          {options.map((option) => (
            <option key={option.value} value={option.value} disabled={option.disabled}>
              {option.label}
            </option>
          ))}
        </select>
      </div>
      {error && (
        <p id={errorId} className="q-field__error">
          {error}
        </p>
      )}
    </div>
  );
}
