/**
 * Which desktop the page runs on, for the words and keys it shows: macOS has
 * the Command key, a menu bar and System Settings; Linux desktops have Ctrl, a
 * panel and their own settings program.
 */

export function isMacPlatform(): boolean {
  const nav = typeof navigator === 'undefined' ? null : navigator;
  if (!nav) return false;
  return /Mac|iPhone|iPad/.test(`${nav.platform ?? ''} ${nav.userAgent ?? ''}`);
}

/** The key cap of the shortcut modifier: "⌘" on macOS, "Ctrl" elsewhere. */
export function modifierKeyLabel(mac: boolean = isMacPlatform()): string {
  return mac ? '⌘' : 'Ctrl';
}

/** Whether exactly the platform's shortcut modifier (Command or Ctrl) is held, Alt aside. */
export function hasShortcutModifier(event: KeyboardEvent, mac: boolean = isMacPlatform()): boolean {
  if (event.altKey) return false;
  return mac ? event.metaKey && !event.ctrlKey : event.ctrlKey && !event.metaKey;
}
