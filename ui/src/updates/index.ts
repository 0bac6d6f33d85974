/**
 * The update policy's entry points. Until the updater lands these find no
 * update and install nothing, quietly.
 */

export interface UpdateInfo {
  version: string;
  currentVersion: string;
  date?: string;
  body?: string;
}

export async function checkForUpdates(): Promise<UpdateInfo | null> {
  return null;
}

export async function checkForUpdatesOnStartup(): Promise<UpdateInfo | null> {
  return null;
}

export async function downloadAndInstallUpdate(
  onProgress: (percent: number) => void,
): Promise<boolean> {
  void onProgress;
  return false;
}

export async function restartApplication(): Promise<void> {}

export { UpdatePanel } from './UpdatePanel';
