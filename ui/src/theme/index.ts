export { ThemeProvider, resolveTheme, useTheme } from './ThemeProvider';
export type { ResolvedTheme, ThemeChoice, ThemeContextValue } from './ThemeProvider';
export {
  ACCENT_COLORS,
  APPEARANCE_KEYS,
  accentColor,
  readAccent,
  readCompact,
  readReduceMotion,
  useDisplayPreferences,
  writeAccent,
  writeCompact,
  writeReduceMotion,
} from './appearance';
export type { AccentId, DisplayPreferences } from './appearance';
export {
  ENTRANCE_BUDGET_S,
  useEntranceAllowed,
  useMotionAllowed,
  useSystemReducedMotion,
  windowVisible,
} from './motion';
