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
