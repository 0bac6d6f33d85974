import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { recordDailyActivity } from '../../activity_stats';
import type { MockSetup } from '../../bridge';
import { installMockBackend, settle } from '../../testing/mock_backend';
import { StandReminderPage, formatSittingTime } from './index';

async function show(setup: MockSetup = {}) {
  const backend = installMockBackend(setup);
  render(<StandReminderPage />);
  await screen.findByRole('heading', { name: 'Stand-Up Reminder' });
  return backend;
}

const tile = (caption: string) => screen.getByText(caption).previousElementSibling;

describe('StandReminderPage', () => {
  it('shows its loading view, then the stored state with the break ideas', async () => {
    installMockBackend({ settings: { stand_enabled: false, stand_interval: 90 } });
    render(<StandReminderPage />);
    expect(screen.getByText('Loading...')).toBeInTheDocument();
    expect(await screen.findByRole('switch', { name: 'Stand-Up Reminders' })).not.toBeChecked();
    expect(screen.getByText('Reminders are currently paused')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '1.5 hours' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    expect(screen.getByRole('button', { name: '1.5 hours' })).toBeDisabled();
    for (const title of [
      'Take a short walk',
      'Stretch your body',
      'Rest your eyes',
      'Deep breathing',
    ]) {
      expect(screen.getByText(title)).toBeInTheDocument();
    }
    expect(screen.getByText('20-20-20 rule')).toBeInTheDocument();
    expect(screen.queryByRole('slider')).not.toBeInTheDocument();
  });

  it('picking "1.5 hours" stores 90 and then sends it', async () => {
    const backend = await show();
    await userEvent.click(screen.getByRole('button', { name: '1.5 hours' }));
    await act(() => settle());
    expect(backend.settingsFile).toEqual({ stand_interval: 90 });
    const names = backend.commandNames();
    expect(names.indexOf('plugin:store|save')).toBeLessThan(names.indexOf('set_stand_interval'));
    expect(backend.engine.stand_interval).toBe(90);
  });

  it('switching on again shows the line and sends the switch', async () => {
    const backend = await show({ settings: { stand_enabled: false } });
    await userEvent.click(screen.getByRole('switch', { name: 'Stand-Up Reminders' }));
    expect(screen.getByText("You'll receive reminders to take a break")).toBeInTheDocument();
    await act(() => settle());
    expect(backend.calls.at(-1)).toEqual({ cmd: 'set_stand_enabled', args: { enabled: true } });
  });

  it('logs a failed switch, puts it back and says so', async () => {
    const backend = await show();
    backend.fail('plugin:store|save', 'disk full');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await userEvent.click(screen.getByRole('switch', { name: 'Stand-Up Reminders' }));
    await act(() => settle());
    expect(screen.getByRole('switch', { name: 'Stand-Up Reminders' })).toBeChecked();
    expect(screen.getByRole('alert')).toHaveTextContent('was not saved (disk full)');
    expect(errors).toHaveBeenCalledWith('Error updating stand enabled:', 'disk full');
    expect(backend.commandNames()).not.toContain('set_stand_enabled');
  });

  it('shows the defaults and a notice when its settings cannot be read', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await show({ failures: { 'plugin:store|load': 'unreadable' } });
    expect(screen.getByRole('alert')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '1 hour' })).toHaveAttribute('aria-pressed', 'true');
  });

  it('shows today, this week and the average sitting time from the daily history', async () => {
    const now = new Date();
    const today = (h: number, m: number) =>
      new Date(now.getFullYear(), now.getMonth(), now.getDate(), h, m);
    recordDailyActivity('stand', 'done', today(0, 10));
    await show();
    expect(tile('Today')).toHaveTextContent('1');
    expect(tile('Avg. Sitting')).toHaveTextContent('--');
  });

  it.each([
    [null, '--'],
    [45, '45m'],
    [59.6, '1h'],
    [80, '1h 20m'],
    [120, '2h'],
  ])('formats an average of %s minutes as %s', (minutes, text) => {
    expect(formatSittingTime(minutes)).toBe(text);
  });
});
