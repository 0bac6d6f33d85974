import { opener } from '../../bridge';

/**
 * Opens an address with the system's default application; when the opener
 * fails, the page opens the address itself in a new browsing context.
 */
export async function openExternalLink(address: string): Promise<void> {
  try {
    await opener.openUrl(address);
  } catch (error) {
    console.error('Error opening external link:', error);
    window.open(address, '_blank');
  }
}
