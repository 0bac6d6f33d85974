import { LazyMotion, MotionConfig } from 'framer-motion';
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useState,
} from 'react';
import type { ReactNode } from 'react';
import {
  accentColor,
  readThemeChoice,
  useDisplayPreferences,
  writeThemeChoice,
} from './appearance';
import { useMotionAllowed } from './motion';

/**
 * What makes `m` elements move is fetched once the first view is on screen;
 * until then they render in their starting state. Strict: a full `motion`
 * element below the provider is an error, since it would pull every feature
 * into the first script.
 */
const loadMotionFeatures = () => import('./motion_features').then((module) => module.default);

export type ThemeChoice = 'light' | 'dark' | 'system';
export type ResolvedTheme = 'light' | 'dark';

export interface ThemeContextValue {
  theme: ThemeChoice;
  resolvedTheme: ResolvedTheme;
  setTheme: (choice: ThemeChoice) => void;
}

const ThemeContext = createContext<ThemeContextValue | null>(null);

const DARK_QUERY = '(prefers-color-scheme: dark)';

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(DARK_QUERY).matches;
}

function storedChoice(): ThemeChoice {
  const stored = readThemeChoice();
  return stored === 'dark' || stored === 'system' ? stored : 'light';
}

export function resolveTheme(choice: ThemeChoice, prefersDark: boolean): ResolvedTheme {
  if (choice === 'system') return prefersDark ? 'dark' : 'light';
  return choice;
}

function applyTheme(theme: ResolvedTheme): void {
  const root = document.documentElement;
  root.classList.add(theme);
  root.classList.remove(theme === 'dark' ? 'light' : 'dark');
  root.style.colorScheme = theme;
}

/**
 * Applies the chosen theme (and the display choices) to the page and keeps the
 * choice in local storage. "system" follows the colour-scheme preference live.
 */
export function ThemeProvider({ children }: { children: ReactNode }) {
  const [theme, setThemeState] = useState<ThemeChoice>(storedChoice);
  const [prefersDark, setPrefersDark] = useState(systemPrefersDark);
  const display = useDisplayPreferences();
  const motionAllowed = useMotionAllowed();

  useEffect(() => {
    if (theme !== 'system' || typeof window.matchMedia !== 'function') return;
    const query = window.matchMedia(DARK_QUERY);
    const follow = () => setPrefersDark(query.matches);
    follow();
    query.addEventListener('change', follow);
    return () => query.removeEventListener('change', follow);
  }, [theme]);

  const resolvedTheme = resolveTheme(theme, prefersDark);

  useLayoutEffect(() => applyTheme(resolvedTheme), [resolvedTheme]);

  useLayoutEffect(() => {
    const root = document.documentElement;
    root.classList.toggle('compact', display.compact);
    root.classList.toggle('reduce-motion', display.reduceMotion);
    root.style.setProperty('--color-user-accent', accentColor(display.accent));
    root.dataset.accent = display.accent;
  }, [display]);

  const setTheme = useCallback((choice: ThemeChoice) => {
    setThemeState(choice);
    writeThemeChoice(choice);
  }, []);

  const value = useMemo(
    () => ({ theme, resolvedTheme, setTheme }),
    [theme, resolvedTheme, setTheme],
  );

  return (
    <ThemeContext.Provider value={value}>
      <LazyMotion features={loadMotionFeatures} strict>
        <MotionConfig reducedMotion={motionAllowed ? 'never' : 'always'}>{children}</MotionConfig>
      </LazyMotion>
    </ThemeContext.Provider>
  );
}

export function useTheme(): ThemeContextValue {
  const context = useContext(ThemeContext);
  if (!context) throw new Error('useTheme must be used within a ThemeProvider');
  return context;
}
