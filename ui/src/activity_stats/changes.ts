import { useSyncExternalStore } from 'react';

/**
 * Tells the pages on screen that the statistics changed: a reminder marked
 * done or snoozed here, or records merged from the back end's journal. A page
 * that draws them reads them again, rather than at its next minute.
 */

let version = 0;
const listeners = new Set<() => void>();

export function announceActivity(): void {
  version += 1;
  for (const listener of [...listeners]) listener();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** A number that changes whenever the statistics do; a component using it is drawn again then. */
export function useActivityVersion(): number {
  return useSyncExternalStore(subscribe, () => version);
}
