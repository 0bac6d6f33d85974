import { invoke } from '../bridge';

/**
 * Which of the desktop's signals this computer offers for pausing while the
 * user is away or presenting: idle time and the lock screen, Do Not Disturb,
 * full-screen windows. A missing one never holds a reminder.
 */
export interface DeskSources {
  away: boolean;
  dnd: boolean;
  fullscreen: boolean;
}

/** Reads the answer of `get_desk_sources`; null when it is not one. */
export function parseDeskSources(value: unknown): DeskSources | null {
  if (typeof value !== 'object' || value === null) return null;
  const answer = value as Record<string, unknown>;
  const { away, dnd, fullscreen } = answer;
  if (typeof away !== 'boolean' || typeof dnd !== 'boolean' || typeof fullscreen !== 'boolean') {
    return null;
  }
  return { away, dnd, fullscreen };
}

/** Asks the back end; null (and one console line) when it cannot say. */
export async function getDeskSources(): Promise<DeskSources | null> {
  try {
    const sources = parseDeskSources(await invoke('get_desk_sources'));
    if (!sources) console.error('Error reading desktop sources:', 'unexpected answer');
    return sources;
  } catch (error) {
    console.error('Error reading desktop sources:', error);
    return null;
  }
}
