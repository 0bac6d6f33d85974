import { useId } from 'react';
import type { InputHTMLAttributes, ReactNode, SelectHTMLAttributes } from 'react';
import type { ControlSize } from './Button';

interface FieldFrameProps {
  fieldId: string;
  label?: ReactNode;
  error?: string;
  hint?: string;
  size: ControlSize;
  className?: string;
  boxClassName?: string;
  children: (describedBy: string | undefined) => ReactNode;
}

/** Label, box and note around a form control; an error replaces the hint. */
function FieldFrame({
  fieldId,
  label,
  error,
  hint,
  size,
  className,
  boxClassName,
  children,
}: FieldFrameProps) {
  const note = error ?? hint;
  const noteId = `${fieldId}-note`;
  const boxClasses = ['q-field__box'];
  if (boxClassName) boxClasses.push(boxClassName);
  if (error) boxClasses.push('q-field__box--error');
  return (
    <div className={`q-field q-field--${size}${className ? ` ${className}` : ''}`}>
      {label && (
        <label className="q-field__label" htmlFor={fieldId}>
          {label}
        </label>
      )}
      <div className={boxClasses.join(' ')}>{children(note ? noteId : undefined)}</div>
      {note && (
        <p id={noteId} className={error ? 'q-field__error' : 'q-field__hint'}>
          {note}
        </p>
      )}
    </div>
  );
}

export interface InputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'size'> {
  label?: ReactNode;
  error?: string;
  hint?: string;
  leftIcon?: ReactNode;
  rightIcon?: ReactNode;
  size?: ControlSize;
}

/** A labelled field, tied to its label by the given id or a generated one. */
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
  return (
    <FieldFrame {...{ fieldId, label, error, hint, size, className }}>
      {(describedBy) => (
        <>
          {leftIcon && <span className="q-field__icon">{leftIcon}</span>}
          <input
            id={fieldId}
            className="q-field__input"
            aria-invalid={error ? true : undefined}
            aria-describedby={describedBy}
            {...props}
          />
          {rightIcon && <span className="q-field__icon">{rightIcon}</span>}
        </>
      )}
    </FieldFrame>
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
  return (
    <FieldFrame {...{ fieldId, label, error, size, className }} boxClassName="q-field__box--select">
      {(describedBy) => (
        <select
          id={fieldId}
          className="q-field__input q-field__select"
          aria-invalid={error ? true : undefined}
          aria-describedby={describedBy}
          {...props}
        >
          {options.map((option) => (
            <option key={option.value} value={option.value} disabled={option.disabled}>
              {option.label}
            </option>
          ))}
        </select>
      )}
    </FieldFrame>
  );
}
