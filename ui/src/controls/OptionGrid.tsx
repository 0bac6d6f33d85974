export interface GridOption<T> {
  value: T;
  label: string;
}

export interface OptionGridProps<T> {
  options: readonly GridOption<T>[];
  value: T;
  onChange: (value: T) => void;
  disabled?: boolean;
  columns?: 2 | 3 | 4;
  variant?: 'water' | 'stand' | 'default';
  /** Names the group for assistive technology. */
  label?: string;
}

/** One button per option; the one equal to `value` is highlighted and pressed. */
export function OptionGrid<T extends string | number>({
  options,
  value,
  onChange,
  disabled = false,
  columns = 4,
  variant = 'default',
  label,
}: OptionGridProps<T>) {
  return (
    <div
      role="group"
      aria-label={label}
      className={`q-option-grid q-option-grid--${variant}`}
      style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}
    >
      {options.map((option) => {
        const selected = option.value === value;
        return (
          <button
            key={option.value}
            type="button"
            className={`q-option${selected ? ' q-option--selected' : ''}`}
            aria-pressed={selected}
            disabled={disabled}
            onClick={() => onChange(option.value)}
          >
            {option.label}
          </button>
        );
      })}
    </div>
  );
}
