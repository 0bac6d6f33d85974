import { render, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { ShortcutsPage } from './index';

describe('ShortcutsPage', () => {
  it('lists each group with its actions and key caps', () => {
    render(<ShortcutsPage />);
    for (const title of ['Reminders', 'Navigation', 'Quick Actions']) {
      expect(screen.getByRole('heading', { name: title })).toBeInTheDocument();
    }
    const row = screen.getByText('Go to Stand-Up Reminder').closest('li')!;
    expect(within(row).getByText('3').tagName).toBe('KBD');
    expect(row).toHaveTextContent('⌘+3');
    expect(screen.getByText('Dismiss notification').closest('li')).toHaveTextContent(
      /^Dismiss notificationSpace$/,
    );
    expect(screen.getByText('Add custom shortcut')).toBeInTheDocument();
    expect(screen.getByText('Pro Tip').nextSibling).toHaveTextContent(
      'Hold the ⌘ key for 2 seconds to see all available shortcuts in an overlay.',
    );
  });
});
