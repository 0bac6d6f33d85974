import { useSyncExternalStore } from 'react';
import { useDisplayPreferences } from './appearance';

/**
 * When the interface may move. Motion is off when the Reduce Motion switch is
 * on or the system asks for reduced motion; an element that appears while
 * nobody can see the window (the page loaded hidden) starts in place.
 */

const REDUCED_MOTION_QUERY = '(prefers-reduced-motion: reduce)';

/** The longest any entrance may take, from the moment something appears, in seconds. */
export const ENTRANCE_BUDGET_S = 0.2;

function reducedMotionQuery(): MediaQueryList | null {
  return typeof window.matchMedia === 'function' ? window.matchMedia(REDUCED_MOTION_QUERY) : null;
}

function subscribeSystemPreference(listener: () => void): () => void {
  const query = reducedMotionQuery();
  if (!query || typeof query.addEventListener !== 'function') return () => {};
  query.addEventListener('change', listener);
  return () => query.removeEventListener('change', listener);
}

function systemPrefersReducedMotion(): boolean {
  const query = reducedMotionQuery();
  return query?.media === REDUCED_MOTION_QUERY && query.matches === true;
}

/** The system's reduced-motion preference, followed live. */
export function useSystemReducedMotion(): boolean {
  return useSyncExternalStore(subscribeSystemPreference, systemPrefersReducedMotion);
}

export function useMotionAllowed(): boolean {
  const { reduceMotion } = useDisplayPreferences();
  const systemReduced = useSystemReducedMotion();
  return !reduceMotion && !systemReduced;
}

/** Whether someone can see the page now. */
export function windowVisible(): boolean {
  return document.visibilityState !== 'hidden';
}

/** Whether an element appearing now may animate in: motion is allowed and the window is seen. */
export function useEntranceAllowed(): boolean {
  return useMotionAllowed() && windowVisible();
}
