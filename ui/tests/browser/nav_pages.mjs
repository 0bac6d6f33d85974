// The sidebar's entries and the heading each page shows, for the browser checks.
export const NAV_PAGES = [
  ['Dashboard', 'Dashboard'],
  ['Water Reminder', 'Water Reminder'],
  ['Stand-Up Reminder', 'Stand-Up Reminder'],
  ['Schedule', 'Schedule'],
  ['Shortcuts', 'Keyboard Shortcuts'],
  ['Appearance', 'Appearance'],
  ['Settings', 'Settings'],
];
