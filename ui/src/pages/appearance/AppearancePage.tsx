import { Card, PageHeader, Toggle, Icon } from '../../controls';
import {
  ACCENT_COLORS,
  useDisplayPreferences,
  useTheme,
  writeAccent,
  writeCompact,
  writeReduceMotion,
} from '../../theme';
import type { ThemeChoice } from '../../theme';
import { useEntrance } from '../common';
import './appearance.css';

const THEME_CHOICES: { id: ThemeChoice; name: string }[] = [
  { id: 'light', name: 'Light' },
  { id: 'dark', name: 'Dark' },
  { id: 'system', name: 'System' },
];

function CheckBadge() {
  return (
    <span className="appearance-check" aria-hidden="true">
      <Icon name="check" size={12} strokeWidth={3} />
    </span>
  );
}

function ThemeCard() {
  const { theme, resolvedTheme, setTheme } = useTheme();
  const entrance = useEntrance();
  return (
    <Card className="appearance-card" {...entrance(0)}>
      <h2 className="appearance-card__heading">Theme</h2>
      <div className="theme-choices" role="group" aria-label="Theme">
        {THEME_CHOICES.map((choice) => {
          const selected = theme === choice.id;
          return (
            <button
              key={choice.id}
              type="button"

              aria-pressed={selected}
              className={`theme-choice${selected ? ' theme-choice--selected' : ''}`}
              onClick={() => setTheme(choice.id)}
            >
              <span className={`theme-preview theme-preview--${choice.id}`} aria-hidden="true">
                <span className="theme-preview__bar" />
                <span className="theme-preview__line" />
                <span className="theme-preview__line theme-preview__line--short" />
              </span>
              <span className="theme-choice__name">{choice.name}</span>
              {selected && <CheckBadge />}
            </button>
          );
        })}
      </div>
      <p className="appearance-card__note">
        Currently using {resolvedTheme} mode
        {theme === 'system' ? ' (based on system preference)' : ''}.
      </p>
    </Card>
  );
}

function AccentCard({ current }: { current: string }) {
  const entrance = useEntrance();
  return (
    <Card className="appearance-card" {...entrance(1)}>
      <h2 className="appearance-card__heading">Accent Color</h2>
      <div className="accent-swatches" role="group" aria-label="Accent Color">
        {ACCENT_COLORS.map((accent) => {
          const selected = accent.id === current;
          return (
            <button
              key={accent.id}
              type="button"

              aria-pressed={selected}
              aria-label={accent.name}
              title={accent.name}
              className={`accent-swatch${selected ? ' accent-swatch--selected' : ''}`}
              style={{ background: accent.color, color: accent.color }}
              onClick={() => writeAccent(accent.id)}
            >
              {selected && <Icon name="check" size={18} strokeWidth={3} className="accent-check" />}
            </button>
          );
        })}
      </div>
    </Card>
  );
}

function DisplayOption({
  id,
  title,
  line,
  checked,
  onChange,
}: {
  id: string;
  title: string;
  line: string;
  checked: boolean;
  onChange: (on: boolean) => void;
}) {
  return (
    <div className="display-option">
      <div>
        <p id={`${id}-title`} className="display-option__title">
          {title}
        </p>
        <p id={`${id}-line`} className="display-option__line">
          {line}
        </p>
      </div>
      <Toggle
        checked={checked}
        onChange={onChange}
        labelledBy={`${id}-title`}
        describedBy={`${id}-line`}
      />
    </div>
  );
}

export function AppearancePage() {
  const display = useDisplayPreferences();
  const entrance = useEntrance();
  return (
    <div className="page">
      <PageHeader
        icon={<Icon name="sun" size={24} />}
        title="Appearance"
        subtitle="Customize how Quorvil looks"
      />
      <ThemeCard />
      <AccentCard current={display.accent} />
      <Card className="appearance-card" {...entrance(2)}>
        <h2 className="appearance-card__heading">Display Options</h2>
        <DisplayOption
          id="compact-mode"
          title="Compact Mode"
          line="Use smaller interface elements"
          checked={display.compact}
          onChange={writeCompact}
        />
        <hr className="appearance-divider" />
        <DisplayOption
          id="reduce-motion"
          title="Reduce Motion"
          line="Minimize animations"
          checked={display.reduceMotion}
          onChange={writeReduceMotion}
        />
      </Card>
      <Card className="appearance-card widget-card" {...entrance(3)}>
        <span className="emoji-tile" aria-hidden="true">
          🖥️
        </span>
        <div>
          <p className="display-option__title">Menu Bar Widget</p>
          <p className="display-option__line">Show quick stats in menu bar</p>
        </div>
      </Card>
    </div>
  );
}
