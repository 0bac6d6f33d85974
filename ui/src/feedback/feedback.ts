import { getSettingsStore } from '../settings_store';

/** Feedback stays on the user's computer, appended to "user_feedback" in the settings file. */

export const FEEDBACK_KEY = 'user_feedback';

export type FeedbackRating = 'positive' | 'negative';

export interface FeedbackEntry {
  rating: FeedbackRating;
  message: string;
  timestamp: string;
}

/** Appends one entry (message trimmed, time in ISO form) and saves the store. */
export async function saveFeedback(
  rating: FeedbackRating,
  message: string,
  now: Date = new Date(),
): Promise<FeedbackEntry> {
  const store = await getSettingsStore();
  const stored = await store.get<unknown>(FEEDBACK_KEY);
  const earlier = Array.isArray(stored) ? stored : [];
  const entry: FeedbackEntry = { rating, message: message.trim(), timestamp: now.toISOString() };
  await store.set(FEEDBACK_KEY, [...earlier, entry]);
  try {
    await store.save();
  } catch (error) {
    // Take the entry back out of the handle's copy, so sending again adds it once.
    await store.set(FEEDBACK_KEY, stored ?? []).catch(() => {});
    throw error;
  }
  return entry;
}
