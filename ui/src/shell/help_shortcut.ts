import { opener } from '../bridge';
import { EXTERNAL_LINKS } from '../controls';

/**
 * Command+Shift+"/" opens the FAQ. Ctrl stands in for Command on Linux, and
 * with Shift held most layouts report "?" for the slash key, so the key's
 * position is accepted as well as its value.
 */
export function isHelpShortcut(event: KeyboardEvent): boolean {
  if (!(event.metaKey || event.ctrlKey) || !event.shiftKey) return false;
  return event.key === '/' || event.key === '?' || event.code === 'Slash';
}

export async function openHelp(): Promise<void> {
  try {
    await opener.openUrl(EXTERNAL_LINKS.FAQ);
  } catch (error) {
    console.error('Error opening help:', error);
    window.open(EXTERNAL_LINKS.FAQ, '_blank');
  }
}

export function handleHelpShortcut(event: KeyboardEvent): void {
  if (!isHelpShortcut(event)) return;
  event.preventDefault();
  void openHelp();
}
