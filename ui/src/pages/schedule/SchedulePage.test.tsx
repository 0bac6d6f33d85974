import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import type { MockSetup } from '../../bridge';
import { installMockBackend, settle } from '../../testing/mock_backend';
import { SchedulePage } from './index';

async function show(setup: MockSetup = {}) {
  const backend = installMockBackend(setup);
  render(<SchedulePage />);
  await screen.findByRole('heading', { name: 'Schedule' });
  return backend;
}

const field = (label: string) => screen.getByLabelText(label);
const statusLine = () => screen.queryByText(/^Reminders will be paused from/);

describe('SchedulePage', () => {
  it('shows its loading view, then the stored quiet hours and the status line', async () => {
    installMockBackend({ settings: { quiet_hours_start: '21:15' } });
    render(<SchedulePage />);
    expect(screen.getByText('📅')).toBeInTheDocument();
    expect(screen.getByText('Loading...')).toBeInTheDocument();
    expect(await screen.findByRole('switch', { name: 'Quiet Hours' })).toBeChecked();
    expect(field('Start Time')).toHaveValue('21:15');
    expect(field('End Time')).toHaveValue('07:00');
    expect(statusLine()).toHaveTextContent('Reminders will be paused from 21:15 to 07:00');
  });

  it('switching off removes the line, disables the fields, stores and then sends', async () => {
    const backend = await show();
    await userEvent.click(screen.getByRole('switch', { name: 'Quiet Hours' }));
    expect(statusLine()).not.toBeInTheDocument();
    expect(field('Start Time')).toBeDisabled();
    expect(field('End Time')).toBeDisabled();
    await act(() => settle());
    expect(backend.settingsFile).toEqual({ quiet_hours_enabled: false });
    expect(backend.calls.at(-1)).toEqual({
      cmd: 'set_quiet_hours_enabled',
      args: { enabled: false },
    });
  });

  it('a new start time is shown, stored as given and sent', async () => {
    const backend = await show();
    fireEvent.change(field('Start Time'), { target: { value: '23:30' } });
    expect(statusLine()).toHaveTextContent('Reminders will be paused from 23:30 to 07:00');
    await act(() => settle());
    expect(backend.settingsFile).toEqual({ quiet_hours_start: '23:30' });
    expect(backend.calls.at(-1)).toEqual({ cmd: 'set_quiet_hours_start', args: { time: '23:30' } });
    expect(backend.engine.quiet_hours_start).toBe('23:30');
  });

  it('a cleared end field stores and sends the empty text; the line ends in " to "', async () => {
    const backend = await show();
    fireEvent.change(field('End Time'), { target: { value: '' } });
    await act(() => settle());
    expect(backend.settingsFile).toEqual({ quiet_hours_end: '' });
    expect(backend.calls.at(-1)).toEqual({ cmd: 'set_quiet_hours_end', args: { time: '' } });
    expect(backend.engine.quiet_hours_end).toBe('07:00');
    expect(statusLine()?.textContent).toBe('Reminders will be paused from 22:00 to ');
  });

  it('the work hours fields are disabled previews; smart schedule has no control', async () => {
    await show();
    expect(field('Start')).toBeDisabled();
    expect(field('Start')).toHaveValue('09:00');
    expect(field('End')).toBeDisabled();
    expect(field('End')).toHaveValue('18:00');
    expect(
      screen.getByText('Learns your patterns and adjusts reminder timing automatically'),
    ).toBeInTheDocument();
  });

  it('logs a failed store, puts the saved time back, says so and sends nothing', async () => {
    const backend = await show();
    backend.fail('plugin:store|set', 'refused');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    fireEvent.change(field('Start Time'), { target: { value: '20:00' } });
    await act(() => settle());
    expect(field('Start Time')).toHaveValue('22:00');
    expect(screen.getByRole('alert')).toHaveTextContent('was not saved (refused)');
    expect(backend.commandNames()).not.toContain('set_quiet_hours_start');
    expect(errors).toHaveBeenCalledWith('Error updating quiet hours start:', 'refused');
  });

  it('shows the defaults and a notice when its settings cannot be read', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await show({ failures: { 'plugin:store|load': 'unreadable' } });
    expect(screen.getByRole('alert')).toBeInTheDocument();
    expect(statusLine()).toHaveTextContent('Reminders will be paused from 22:00 to 07:00');
  });
});
