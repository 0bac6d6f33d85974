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
  useMotionAllowed,
  writeAccent,
  writeCompact,
  writeReduceMotion,
} from './appearance';
export type { AccentId, DisplayPreferences } from './appearance';
