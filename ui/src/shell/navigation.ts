import type { IconName } from '../controls';

export type PageId =
  'dashboard' | 'water' | 'stand' | 'schedule' | 'shortcuts' | 'appearance' | 'settings';

export interface NavItem {
  id: PageId;
  label: string;
  icon: IconName;
}

export interface NavSection {
  title: string;
  items: readonly NavItem[];
}

/** The sidebar, in order. */
export const NAV_SECTIONS: readonly NavSection[] = [
  {
    title: 'Wellness',
    items: [
      { id: 'dashboard', label: 'Dashboard', icon: 'squares.2x2' },
      { id: 'water', label: 'Water Reminder', icon: 'drop.fill' },
      { id: 'stand', label: 'Stand-Up Reminder', icon: 'figure.stand' },
    ],
  },
  {
    title: 'Automations',
    items: [
      { id: 'schedule', label: 'Schedule', icon: 'calendar' },
      { id: 'shortcuts', label: 'Shortcuts', icon: 'command' },
    ],
  },
  {
    title: 'Appearance',
    items: [{ id: 'appearance', label: 'Appearance', icon: 'paintbrush' }],
  },
];

/** The item at the foot of the sidebar. */
export const SETTINGS_NAV_ITEM: NavItem = { id: 'settings', label: 'Settings', icon: 'gear' };

const LAST_PAGE_KEY = 'quorvil-page';

const PAGE_IDS: readonly PageId[] = [
  ...NAV_SECTIONS.flatMap((section) => section.items.map((item) => item.id)),
  SETTINGS_NAV_ITEM.id,
];

/** The page the user last looked at, so a page loaded afresh opens where they left. */
export function readLastPage(): PageId {
  try {
    const stored = window.localStorage.getItem(LAST_PAGE_KEY);
    const found = PAGE_IDS.find((id) => id === stored);
    if (found) return found;
  } catch (error) {
    console.error('Error reading the last page:', error);
  }
  return 'dashboard';
}

export function rememberPage(page: PageId): void {
  try {
    window.localStorage.setItem(LAST_PAGE_KEY, page);
  } catch (error) {
    console.error('Error remembering the page:', error);
  }
}
