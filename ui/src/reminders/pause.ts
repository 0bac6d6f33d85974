import { invoke } from '../bridge';

/**
 * The pause that holds both reminders for a while, as the back end keeps it
 * (started from the tray or the dashboard, stored so it outlasts a restart).
 */

export interface PauseState {
  /** When the pause ends (milliseconds since 1970); null while not paused. */
  pausedUntilMs: number | null;
  /** Its local clock time, "HH:MM"; null while not paused. */
  untilLocal: string | null;
}

export const NOT_PAUSED: PauseState = { pausedUntilMs: null, untilLocal: null };

const CLOCK = /^([01]?\d|2[0-3]):[0-5]\d$/;

/** Reads the answer of `get_pause_state`; null when it is not one. */
export function parsePauseState(value: unknown): PauseState | null {
  if (typeof value !== 'object' || value === null) return null;
  const answer = value as Record<string, unknown>;
  const until = answer.paused_until_ms;
  if (until === null || until === undefined) return NOT_PAUSED;
  if (typeof until !== 'number' || !Number.isFinite(until)) return null;
  const local = answer.until_local;
  return {
    pausedUntilMs: until,
    untilLocal: typeof local === 'string' && CLOCK.test(local) ? local : null,
  };
}

/** Asks the back end; null (and one console line) when it cannot say. */
export async function getPauseState(): Promise<PauseState | null> {
  try {
    const state = parsePauseState(await invoke('get_pause_state'));
    if (!state) console.error('Error reading pause state:', 'unexpected answer');
    return state;
  } catch (error) {
    console.error('Error reading pause state:', error);
    return null;
  }
}

/** Whether the pause still holds at `now`; one that has run out no longer counts. */
export function isPaused(state: PauseState | null, now: number): boolean {
  return state?.pausedUntilMs != null && state.pausedUntilMs > now;
}
