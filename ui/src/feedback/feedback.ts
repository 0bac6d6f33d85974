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
  // An empty value counts as no list; any other that is not a list (a hand
  // edit) is kept, as the list's first entry.
  const empty = stored === undefined || stored === null || stored === '';
  const earlier = Array.isArray(stored) ? stored : empty ? [] : [stored];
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

const RATING_WORDS: Record<FeedbackRating, string> = {
  positive: '👍 Great!',
  negative: '👎 Could be better',
};

/** The entry as plain text, for the clipboard or a mail body. */
export function feedbackText(entry: FeedbackEntry): string {
  const lines = [`Quorvil feedback: ${RATING_WORDS[entry.rating]}`];
  if (entry.message) lines.push('', entry.message);
  lines.push('', `(${entry.timestamp})`);
  return lines.join('\n');
}

/** A mail draft to `address` ("mailto:…") holding the entry. */
export function feedbackMailAddress(address: string, entry: FeedbackEntry): string {
  const subject = encodeURIComponent('Quorvil feedback');
  const body = encodeURIComponent(feedbackText(entry));
  return `${address}?subject=${subject}&body=${body}`;
}

/** Puts text on the clipboard; false when neither way works here. */
export async function copyText(text: string): Promise<boolean> {
  try {
    if (navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(text);
      return true;
    }
  } catch {
    // Fall through to the older way, which works without a secure context.
  }
  const field = document.createElement('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  field.style.position = 'fixed';
  field.style.opacity = '0';
  document.body.appendChild(field);
  field.select();
  try {
    return typeof document.execCommand === 'function' && document.execCommand('copy');
  } catch {
    return false;
  } finally {
    field.remove();
  }
}
