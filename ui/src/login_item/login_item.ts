import { autostart } from '../bridge';
import { setStartAtLogin } from '../settings_store';

/**
 * Start at login. The wish is the "start_at_login" setting; the login-item
 * facility of the back end writes, removes and tests the entry that makes it
 * real. These routines never throw: each failure writes one line and answers
 * false.
 */

export async function isLoginItemEnabled(): Promise<boolean> {
  try {
    return (await autostart.isEnabled()) === true;
  } catch (error) {
    console.error('Error checking autostart status:', error);
    return false;
  }
}

export async function enableLoginItem(): Promise<boolean> {
  try {
    await autostart.enable();
    return true;
  } catch (error) {
    console.error('Error enabling autostart:', error);
    return false;
  }
}

export async function disableLoginItem(): Promise<boolean> {
  try {
    await autostart.disable();
    return true;
  } catch (error) {
    console.error('Error disabling autostart:', error);
    return false;
  }
}

export function setLoginItemEnabled(enabled: boolean): Promise<boolean> {
  return enabled ? enableLoginItem() : disableLoginItem();
}

/**
 * Stores the wish, then registers or removes the login item when it differs.
 * Answers whether the login item follows the wish now. Only a failed store
 * write rejects; the facility's failures are logged and answer false.
 */
export async function applyStartAtLogin(wanted: boolean): Promise<boolean> {
  await setStartAtLogin(wanted);
  const registered = await isLoginItemEnabled();
  return wanted === registered || (await setLoginItemEnabled(wanted));
}

/** What to tell when the login item does not follow the stored wish `wanted`. */
export function loginItemNotFollowedText(wanted: boolean): string {
  return wanted
    ? 'Start at login is saved as on, but Quorvil could not add itself to the programs that start at login, so it will not start by itself.'
    : 'Start at login is saved as off, but Quorvil could not take itself off the programs that start at login, so it may still start by itself.';
}
