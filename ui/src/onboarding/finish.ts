import { applyStartAtLogin } from '../login_item';
import {
  sendWelcomeNotification,
  setEngineStandInterval,
  setEngineWaterInterval,
} from '../reminders';
import {
  setFirstLaunch,
  setOnboardingCompleted,
  setStandInterval,
  setWaterInterval,
} from '../settings_store';
import type { NotificationStatus } from './steps';

export interface OnboardingChoices {
  waterInterval: number;
  standInterval: number;
  startAtLogin: boolean;
  notificationStatus: NotificationStatus;
}

/**
 * Applies what the wizard gathered, each step waiting for the one before:
 * both intervals stored and sent, start at login applied, onboarding marked
 * done, and the welcome notification when notifications were granted.
 * A failure rejects; what was done before it stays done. Answers whether the
 * login item follows the choice (its failure does not stop the setup).
 */
export async function finishOnboarding(choices: OnboardingChoices): Promise<boolean> {
  await setWaterInterval(choices.waterInterval);
  await setEngineWaterInterval(choices.waterInterval);
  await setStandInterval(choices.standInterval);
  await setEngineStandInterval(choices.standInterval);
  const followed = await applyStartAtLogin(choices.startAtLogin);
  await setOnboardingCompleted(true);
  await setFirstLaunch(false);
  if (choices.notificationStatus === 'granted') await sendWelcomeNotification();
  return followed;
}
