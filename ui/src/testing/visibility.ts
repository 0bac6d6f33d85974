/**
 * Lets a test hide and show the window as the page sees it: the document's
 * visibility state and the "visibilitychange" event. `restore` puts jsdom's
 * own answer back.
 */
export function controlVisibility() {
  let state: DocumentVisibilityState = 'visible';
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => state === 'hidden' });
  const set = (next: DocumentVisibilityState) => {
    state = next;
    document.dispatchEvent(new Event('visibilitychange'));
  };
  return {
    hide: () => set('hidden'),
    show: () => set('visible'),
    /** Hidden from the start, without an event, as a page loaded in a hidden window. */
    startHidden: () => {
      state = 'hidden';
    },
    restore: () => {
      delete (document as { visibilityState?: unknown }).visibilityState;
      delete (document as { hidden?: unknown }).hidden;
    },
  };
}
