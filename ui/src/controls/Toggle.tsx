export interface ToggleProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
  size?: 'sm' | 'md';
  /** The accessible name; use `labelledBy` instead when a visible label names it. */
  label?: string;
  labelledBy?: string;
  describedBy?: string;
  id?: string;
}

/** A switch: a click reports the opposite of `checked`, unless disabled. */
export function Toggle({
  checked,
  onChange,
  disabled = false,
  size = 'md',
  label,
  labelledBy,
  describedBy,
  id,
}: ToggleProps) {
  return (
    <button
      type="button"
      role="switch"
      id={id}
      aria-checked={checked}
      aria-label={labelledBy ? undefined : label}
      aria-labelledby={labelledBy}
      aria-describedby={describedBy}
      disabled={disabled}
      className={`q-toggle q-toggle--${size}${checked ? ' q-toggle--on' : ''}`}
      onClick={() => {
        if (!disabled) onChange(!checked);
      }}
    >
      <span className="q-toggle__knob" aria-hidden="true" />
    </button>
  );
}
