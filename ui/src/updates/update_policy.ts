import { processControl, updateSupport, updater } from '../bridge';
import type { DownloadEvent, UpdateHandle } from '../bridge';
import { getAutoUpdateEnabled, getLastUpdateCheck, setLastUpdateCheck } from '../settings_store';

/**
 * When to look for a new version and how to install it. Every routine here
 * catches its own failures: it writes one console line and answers a neutral
 * value, so callers never see an exception.
 */

/** An available update, as the panel shows it. */
export interface UpdateInfo {
  version: string;
  currentVersion: string;
  date?: string;
  body?: string;
}

/** The start-up check runs at most once in this rolling window. */
export const UPDATE_CHECK_INTERVAL_MS = 24 * 60 * 60 * 1000;

function toUpdateInfo(handle: UpdateHandle): UpdateInfo {
  const info: UpdateInfo = { version: handle.version, currentVersion: handle.currentVersion };
  if (typeof handle.date === 'string') info.date = handle.date;
  if (typeof handle.body === 'string') info.body = handle.body;
  return info;
}

/**
 * Asks the back end for a newer version. Only a check that was answered is
 * remembered: after a failed one (no network yet, a refused manifest) the
 * next start checks again.
 */
export async function checkForUpdates(): Promise<UpdateInfo | null> {
  try {
    if (!(await getAutoUpdateEnabled())) {
      console.log('Auto-update is disabled');
      return null;
    }
    console.log('Checking for updates...');
    const handle = await updater.check();
    await setLastUpdateCheck(Date.now());
    learnSelfUpdating('');
    if (handle) {
      console.log(`Update available: ${handle.version}`);
      return toUpdateInfo(handle);
    }
    console.log('No updates available');
    return null;
  } catch (error) {
    console.error('Failed to check for updates:', error);
    learnSelfUpdating(error);
    return null;
  }
}

/** What a check the user asked for found out. */
export type UpdateCheckResult =
  | { kind: 'available'; update: UpdateInfo }
  | { kind: 'latest' }
  /** This copy never replaces itself (a package manager's copy, or one outside its install folder). */
  | { kind: 'unsupported'; reason: string }
  | { kind: 'failed'; error: string };

/** The updater's refusal for a copy that cannot update itself starts with these words. */
const UPDATES_OFF = 'updates are turned off';

let selfUpdating: boolean | null = null;
const selfUpdatingListeners = new Set<() => void>();

/** Whether this copy can update itself: null until a check has said. */
export function canUpdateItself(): boolean | null {
  return selfUpdating;
}

export function onCanUpdateItselfChange(listener: () => void): () => void {
  selfUpdatingListeners.add(listener);
  return () => selfUpdatingListeners.delete(listener);
}

function setSelfUpdating(next: boolean): void {
  if (next === selfUpdating) return;
  selfUpdating = next;
  for (const listener of [...selfUpdatingListeners]) listener();
}

function learnSelfUpdating(error: unknown): void {
  setSelfUpdating(!String(error).includes(UPDATES_OFF));
}

/**
 * Asks the back end whether this copy can update itself, which it knows from
 * where it runs, so the page can say so before any check. On failure nothing
 * is learnt (one console line) and a later check still tells.
 */
export async function loadUpdateSupport(): Promise<boolean | null> {
  try {
    const answer = await updateSupport.get();
    if (typeof answer?.self_updating !== 'boolean') throw new Error('unexpected answer');
    setSelfUpdating(answer.self_updating);
  } catch (error) {
    console.error('Error asking whether this copy updates itself:', error);
  }
  return selfUpdating;
}

/** Forgets what checks said (tests). */
export function resetUpdateKnowledge(): void {
  selfUpdating = null;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * The check behind "Check for Updates": it runs whatever the automatic switch
 * says, because the user asked, and it reports what happened instead of
 * answering "nothing new" for a failure.
 */
export async function checkForUpdatesNow(): Promise<UpdateCheckResult> {
  try {
    const handle = await updater.check();
    // Only an answered check counts, as for the automatic one.
    try {
      await setLastUpdateCheck(Date.now());
    } catch (error) {
      console.error('Error storing the update check time:', error);
    }
    learnSelfUpdating('');
    return handle ? { kind: 'available', update: toUpdateInfo(handle) } : { kind: 'latest' };
  } catch (error) {
    console.error('Failed to check for updates:', error);
    learnSelfUpdating(error);
    if (String(error).includes(UPDATES_OFF))
      return { kind: 'unsupported', reason: errorText(error) };
    return { kind: 'failed', error: errorText(error) };
  }
}

/** The check made shortly after the interface starts: skipped within 24 hours of the last one. */
export async function checkForUpdatesOnStartup(): Promise<UpdateInfo | null> {
  try {
    if (!(await getAutoUpdateEnabled())) return null;
    const last = await getLastUpdateCheck();
    // A time ahead of the clock (the clock was set back) also counts as recent.
    if (typeof last === 'number' && last !== 0 && Date.now() - last < UPDATE_CHECK_INTERVAL_MS) {
      console.log('Skipping update check - already checked today');
      return null;
    }
    return await checkForUpdates();
  } catch (error) {
    console.error('Failed to check for updates on startup:', error);
    return null;
  }
}

/**
 * Downloads and installs whatever version the endpoint offers now, reporting
 * progress from 0 to 100. True once the new version is in place.
 */
export async function downloadAndInstallUpdate(
  onProgress: (percent: number) => void,
): Promise<boolean> {
  try {
    console.log('Downloading and installing update...');
    const handle = await updater.check();
    if (!handle) {
      console.log('No update available to install');
      return false;
    }
    let total: number | null = null;
    let received = 0;
    await updater.downloadAndInstall(handle.rid, (event: DownloadEvent) => {
      switch (event.event) {
        case 'Started':
          console.log('Download started');
          total = event.data.contentLength ?? null;
          received = 0;
          onProgress(0);
          break;
        case 'Progress':
          console.log(`Downloaded ${event.data.chunkLength} bytes`);
          received += event.data.chunkLength;
          if (total !== null && total > 0) onProgress((received * 100) / total);
          break;
        case 'Finished':
          console.log('Download finished');
          onProgress(100);
          break;
      }
    });
    console.log('Update installed successfully');
    return true;
  } catch (error) {
    console.error('Failed to download and install update:', error);
    return false;
  }
}

/**
 * Ends the app and starts the installed version. False when the back end
 * refused to restart (the app then keeps running the old version).
 */
export async function restartApplication(): Promise<boolean> {
  try {
    console.log('Restarting application...');
    await processControl.restart();
    return true;
  } catch (error) {
    console.error('Failed to restart application:', error);
    return false;
  }
}
