import { useSyncExternalStore } from 'react';
import { webStorage } from '../bridge';

/**
 * Appearance choices kept in local storage: the theme (see ThemeProvider),
 * the accent colour and the two display options. Writes notify subscribers so
 * the whole page follows a change at once.
 */

export const APPEARANCE_KEYS = {
  THEME: 'quorvil-theme',
  ACCENT: 'quorvil-accent',
  COMPACT: 'quorvil-compact',
  REDUCE_MOTION: 'quorvil-reduce-motion',
} as const;

export const ACCENT_COLORS = [
  { id: 'teal', name: 'Teal', color: '#6BCFC4' },
  { id: 'blue', name: 'Blue', color: '#6FAFE8' },
  { id: 'purple', name: 'Purple', color: '#8B5CF6' },
  { id: 'pink', name: 'Pink', color: '#EC4899' },
  { id: 'orange', name: 'Orange', color: '#F97316' },
] as const;

export type AccentId = (typeof ACCENT_COLORS)[number]['id'];

export interface DisplayPreferences {
  accent: AccentId;
  compact: boolean;
  reduceMotion: boolean;
}

const listeners = new Set<() => void>();

function notify(): void {
  for (const listener of listeners) listener();
}

function readItem(key: string): string | null {
  try {
    return webStorage().getItem(key);
  } catch {
    return null;
  }
}

function writeItem(key: string, value: string): void {
  try {
    webStorage().setItem(key, value);
  } catch (error) {
    console.error('Error saving appearance choice:', error);
  }
  notify();
}

export function accentColor(id: AccentId): string {
  return (ACCENT_COLORS.find((accent) => accent.id === id) ?? ACCENT_COLORS[0]).color;
}

export function readAccent(): AccentId {
  const stored = readItem(APPEARANCE_KEYS.ACCENT);
  return ACCENT_COLORS.find((accent) => accent.id === stored)?.id ?? 'teal';
}

export function writeAccent(id: AccentId): void {
  writeItem(APPEARANCE_KEYS.ACCENT, id);
}

export const readCompact = () => readItem(APPEARANCE_KEYS.COMPACT) === 'true';
export const writeCompact = (on: boolean) => writeItem(APPEARANCE_KEYS.COMPACT, String(on));

export const readReduceMotion = () => readItem(APPEARANCE_KEYS.REDUCE_MOTION) === 'true';
export const writeReduceMotion = (on: boolean) =>
  writeItem(APPEARANCE_KEYS.REDUCE_MOTION, String(on));

export function readThemeChoice(): string | null {
  return readItem(APPEARANCE_KEYS.THEME);
}

export function writeThemeChoice(choice: string): void {
  writeItem(APPEARANCE_KEYS.THEME, choice);
}

let snapshot: DisplayPreferences | null = null;

function currentPreferences(): DisplayPreferences {
  const next = { accent: readAccent(), compact: readCompact(), reduceMotion: readReduceMotion() };
  if (
    !snapshot ||
    snapshot.accent !== next.accent ||
    snapshot.compact !== next.compact ||
    snapshot.reduceMotion !== next.reduceMotion
  ) {
    snapshot = next;
  }
  return snapshot;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The display choices, kept current as they change. */
export function useDisplayPreferences(): DisplayPreferences {
  return useSyncExternalStore(subscribe, currentPreferences);
}

const REDUCED_MOTION_QUERY = '(prefers-reduced-motion: reduce)';

function systemQuery(): MediaQueryList | null {
  return typeof window.matchMedia === 'function' ? window.matchMedia(REDUCED_MOTION_QUERY) : null;
}

function subscribeSystemMotion(listener: () => void): () => void {
  const query = systemQuery();
  if (!query || typeof query.addEventListener !== 'function') return () => {};
  query.addEventListener('change', listener);
  return () => query.removeEventListener('change', listener);
}

const systemWantsLessMotion = () => {
  const query = systemQuery();
  return query?.media === REDUCED_MOTION_QUERY && query.matches;
};

/** Whether things may move: not when the Reduce Motion switch is on, nor when the system asks for less motion. */
export function useMotionAllowed(): boolean {
  const reduce = useDisplayPreferences().reduceMotion;
  const system = useSyncExternalStore(subscribeSystemMotion, systemWantsLessMotion);
  return !reduce && !system;
}
