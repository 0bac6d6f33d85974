import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import type { MockSetup } from '../../bridge';
import { installMockBackend, settle } from '../../testing/mock_backend';
import type { WeekDay } from '../../settings_store';
import { dayRangeText, workHoursLine } from '../common';
import { SchedulePage } from './index';
import { deskSourcesLine } from './SmartPauseCard';

async function show(setup: MockSetup = {}) {
  const backend = installMockBackend(setup);
  render(<SchedulePage />);
  await screen.findByRole('heading', { name: 'Schedule' });
  return backend;
}

const field = (label: string) => screen.getByLabelText(label);
const statusLine = () => screen.queryByText(/^Reminders will be paused from/);
const workLine = () => screen.queryByText(/^(Reminders come only|No working days)/);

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

  it('the work hours are off at first: Mon–Fri, 09:00 to 18:00, fields and days disabled', async () => {
    await show();
    expect(screen.getByRole('switch', { name: 'Work Hours' })).not.toBeChecked();
    expect(field('Start')).toHaveValue('09:00');
    expect(field('Start')).toBeDisabled();
    expect(field('End')).toHaveValue('18:00');
    const pressed = within(screen.getByRole('group', { name: 'Working days' }))
      .getAllByRole('button')
      .map((day) => [
        day.textContent,
        day.getAttribute('aria-pressed'),
        (day as HTMLButtonElement).disabled,
      ]);
    expect(pressed).toEqual([
      ['Mon', 'true', true],
      ['Tue', 'true', true],
      ['Wed', 'true', true],
      ['Thu', 'true', true],
      ['Fri', 'true', true],
      ['Sat', 'false', true],
      ['Sun', 'false', true],
    ]);
    expect(workLine()).not.toBeInTheDocument();
  });

  it('switching work hours on shows the line, stores and then sends', async () => {
    const backend = await show();
    await userEvent.click(screen.getByRole('switch', { name: 'Work Hours' }));
    expect(workLine()).toHaveTextContent('Reminders come only from 09:00 to 18:00 on Mon–Fri.');
    expect(field('Start')).toBeEnabled();
    await act(() => settle());
    expect(backend.settingsFile).toEqual({ work_hours_enabled: true });
    expect(backend.calls.at(-1)).toEqual({
      cmd: 'set_work_hours_enabled',
      args: { enabled: true },
    });
    expect(backend.engine.work_hours_enabled).toBe(true);
  });

  it('a day chip adds or takes away that day, stored in week order and sent', async () => {
    const backend = await show({ settings: { work_hours_enabled: true } });
    await userEvent.click(screen.getByRole('button', { name: 'Sun' }));
    await act(() => settle());
    expect(backend.settingsFile.work_days).toEqual(['mon', 'tue', 'wed', 'thu', 'fri', 'sun']);
    expect(backend.calls.at(-1)).toEqual({
      cmd: 'set_work_days',
      args: { days: ['mon', 'tue', 'wed', 'thu', 'fri', 'sun'] },
    });
    await userEvent.click(screen.getByRole('button', { name: 'Wed' }));
    await act(() => settle());
    expect(backend.engine.work_days).toEqual(['mon', 'tue', 'thu', 'fri', 'sun']);
    expect(screen.getByRole('button', { name: 'Wed' })).toHaveAttribute('aria-pressed', 'false');
    expect(workLine()).toHaveTextContent('from 09:00 to 18:00 on Mon, Tue, Thu, Fri, Sun.');
  });

  it('a whole time is stored and sent; a cleared field is shown but neither', async () => {
    const backend = await show({ settings: { work_hours_enabled: true } });
    fireEvent.change(field('End'), { target: { value: '17:30' } });
    await act(() => settle());
    expect(backend.settingsFile.work_hours_end).toBe('17:30');
    expect(backend.engine.work_hours_end).toBe('17:30');
    fireEvent.change(field('Start'), { target: { value: '' } });
    await act(() => settle());
    expect(field('Start')).toHaveValue('');
    expect(backend.settingsFile).not.toHaveProperty('work_hours_start');
    expect(backend.commandNames()).not.toContain('set_work_hours_start');
    // The line tells of the times in force.
    expect(workLine()).toHaveTextContent('Reminders come only from 09:00 to 17:30 on Mon–Fri.');
  });

  it('a working day that cannot be saved is put back, with a notice', async () => {
    const backend = await show({ settings: { work_hours_enabled: true } });
    backend.fail('plugin:store|save', 'disk full');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await userEvent.click(screen.getByRole('button', { name: 'Mon' }));
    await act(() => settle());
    expect(screen.getByRole('button', { name: 'Mon' })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByRole('alert')).toHaveTextContent(
      'the working days was not saved (disk full)',
    );
    expect(backend.commandNames()).not.toContain('set_work_days');
    expect(errors).toHaveBeenCalledWith('Error updating work days:', 'disk full');
  });

  it('shows stored work hours, overnight ones as such', async () => {
    await show({
      settings: {
        work_hours_enabled: true,
        work_hours_start: '22:00',
        work_hours_end: '06:00',
        work_days: ['sun', 'mon', 'tue', 'wed'],
      },
    });
    expect(field('Start')).toHaveValue('22:00');
    expect(workLine()).toHaveTextContent(
      'Reminders come only from 22:00 on Mon–Wed, Sun to 06:00 the next morning.',
    );
  });

  it('the Smart Schedule switch is off at first, says what it does, and stores then sends', async () => {
    const backend = await show({ deskSources: { away: true, dnd: true, fullscreen: false } });
    const smart = screen.getByRole('switch', { name: "Pause when I'm away or presenting" });
    expect(smart).not.toBeChecked();
    expect(
      await screen.findByText(
        'On this desktop: idle and lock, Do Not Disturb; full-screen detection is not available.',
      ),
    ).toBeInTheDocument();
    expect(screen.queryByText(/\bAI\b/)).not.toBeInTheDocument();
    expect(smart).toHaveAccessibleDescription(/within 10 minutes/);
    await userEvent.click(smart);
    await act(() => settle());
    expect(smart).toBeChecked();
    expect(backend.settingsFile).toEqual({ smart_pause_enabled: true });
    expect(backend.calls.at(-1)).toEqual({
      cmd: 'set_smart_pause_enabled',
      args: { enabled: true },
    });
  });

  it('says when it cannot tell which desktop signals exist', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await show({ failures: { get_desk_sources: 'no bus' } });
    expect(
      await screen.findByText('Quorvil could not find out which of these this desktop provides.'),
    ).toBeInTheDocument();
    expect(errors).toHaveBeenCalledWith('Error reading desktop sources:', 'no bus');
  });
});

describe('the words of the work-hours and smart-schedule cards', () => {
  it.each([
    [['mon', 'tue', 'wed', 'thu', 'fri'], 'Mon–Fri'],
    [['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'], 'every day'],
    [['mon', 'wed', 'fri'], 'Mon, Wed, Fri'],
    [['mon', 'tue', 'sat', 'sun'], 'Mon, Tue, Sat, Sun'],
    [['mon', 'tue', 'wed', 'sun'], 'Mon–Wed, Sun'],
    [['sat'], 'Sat'],
  ] as [WeekDay[], string][])('%j reads "%s"', (days, text) => {
    expect(dayRangeText(days)).toBe(text);
  });

  it('says plainly when no working day is chosen', () => {
    expect(workHoursLine({ enabled: true, start: '09:00', end: '18:00', days: [] })).toBe(
      'No working days are chosen, so no reminders come while work hours are on.',
    );
  });

  it.each([
    [['mon', 'tue', 'wed', 'thu', 'fri'], 'Reminders come all day on Mon–Fri.'],
    [['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'], 'Reminders come all day, every day.'],
  ] as [WeekDay[], string][])('with the same start and end, %j reads "%s"', (days, text) => {
    expect(workHoursLine({ enabled: true, start: '09:00', end: '09:00', days })).toBe(text);
  });

  it.each([
    [
      { away: true, dnd: true, fullscreen: true },
      'On this desktop: idle and lock, Do Not Disturb, full-screen windows.',
    ],
    [
      { away: true, dnd: true, fullscreen: false },
      'On this desktop: idle and lock, Do Not Disturb; full-screen detection is not available.',
    ],
    [
      { away: true, dnd: false, fullscreen: false },
      'On this desktop: idle and lock; Do Not Disturb detection and full-screen detection are not available.',
    ],
    [
      { away: false, dnd: false, fullscreen: false },
      'This desktop tells Quorvil none of these, so this switch changes nothing here.',
    ],
  ])('desktop sources %j read "%s"', (sources, text) => {
    expect(deskSourcesLine(sources)).toBe(text);
  });
});
