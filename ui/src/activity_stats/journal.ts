import { activityJournal, webStorage } from '../bridge';
import type { JournalRecord } from '../bridge';
import { recordPastActivity } from './activity_stats';
import { announceActivity } from './changes';
import { recordingPastActivity } from './history';

/**
 * Brings into the statistics what the user did with reminders while no page
 * was loaded: the back end journals each "done" and "snooze" taken on its own
 * notifications, and a page merges those records exactly once.
 *
 * The page remembers the last sequence it merged (local storage, written in
 * the same synchronous step as the counts) before it asks the back end to drop
 * the records, so a crash between the two merges nothing twice: the next load
 * asks only for records after the remembered sequence.
 */

export const MERGED_SEQUENCE_KEY = 'activity_journal_merged';

function mergedSequence(): number {
  const value = Number.parseInt(webStorage().getItem(MERGED_SEQUENCE_KEY) ?? '', 10);
  return Number.isInteger(value) && value > 0 ? value : 0;
}

// The furthest a JavaScript date reaches from 1970, either way.
const MAX_DATE_MS = 8.64e15;

function isRecord(value: unknown): value is JournalRecord {
  if (typeof value !== 'object' || value === null) return false;
  const record = value as Record<string, unknown>;
  return (
    typeof record.seq === 'number' &&
    Number.isInteger(record.seq) &&
    (record.kind === 'water' || record.kind === 'stand') &&
    (record.action === 'done' || record.action === 'snoozed') &&
    typeof record.at === 'number' &&
    // A moment a date can hold: anything else would stop every later merge.
    Math.abs(record.at) <= MAX_DATE_MS
  );
}

async function merge(): Promise<number> {
  try {
    let after = mergedSequence();
    let taken = await activityJournal.take(after);
    if (taken.next <= after) {
      // The journal was started afresh (its file removed): everything in it is new.
      after = 0;
      taken = await activityJournal.take(0);
    }
    const records = (Array.isArray(taken.records) ? taken.records : [])
      .filter(isRecord)
      .filter((record) => record.seq > after)
      .sort((a, b) => a.seq - b.seq);
    if (records.length === 0) {
      if (after !== mergedSequence()) webStorage().setItem(MERGED_SEQUENCE_KEY, String(after));
      return 0;
    }
    const last = records[records.length - 1].seq;
    // Synchronous: each record's counts and the remembered sequence change together.
    recordingPastActivity(() => {
      for (const record of records) {
        recordPastActivity(record.kind, record.action, new Date(record.at));
        webStorage().setItem(MERGED_SEQUENCE_KEY, String(record.seq));
      }
    });
    announceActivity();
    try {
      await activityJournal.acknowledge(last);
    } catch (error) {
      // Counted and remembered: the records are dropped after the next merge.
      console.error('Error merging activity recorded without a page:', error);
    }
    return records.length;
  } catch (error) {
    console.error('Error merging activity recorded without a page:', error);
    return 0;
  }
}

let running: Promise<number> = Promise.resolve(0);

/**
 * Merges the back end's journal into the statistics; answers how many records
 * were merged. Never rejects. Calls made while one runs wait for it, so two
 * merges never take the same records.
 */
export function mergeActivityJournal(): Promise<number> {
  running = running.then(merge, merge);
  return running;
}
