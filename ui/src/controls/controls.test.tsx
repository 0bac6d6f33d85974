import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { Button, Input, LoadingState, OptionGrid, Select, StatusDot, Toggle } from './index';

describe('shared controls', () => {
  it('Toggle is a labelled switch that reports the opposite of checked, unless disabled', async () => {
    const onChange = vi.fn();
    const { rerender } = render(<Toggle checked={false} onChange={onChange} label="Water" />);
    const toggle = screen.getByRole('switch', { name: 'Water' });
    expect(toggle).toHaveAttribute('aria-checked', 'false');
    await userEvent.click(toggle);
    expect(onChange).toHaveBeenLastCalledWith(true);
    rerender(<Toggle checked onChange={onChange} label="Water" />);
    toggle.focus();
    await userEvent.keyboard(' ');
    expect(onChange).toHaveBeenLastCalledWith(false);
    rerender(<Toggle checked onChange={onChange} label="Water" disabled />);
    await userEvent.click(toggle);
    expect(onChange).toHaveBeenCalledTimes(2);
  });

  it('Button shows a spinner and cannot be pressed while loading', async () => {
    const onClick = vi.fn();
    const { rerender } = render(<Button onClick={onClick}>Save</Button>);
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    rerender(
      <Button onClick={onClick} isLoading>
        Save
      </Button>,
    );
    const button = screen.getByRole('button');
    expect(button).toBeDisabled();
    expect(button).not.toHaveTextContent('Save');
    expect(screen.getByRole('status', { name: 'Loading' })).toBeInTheDocument();
    await userEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(1);
  });

  it('Input ties its label to the field and shows an error in place of the hint', () => {
    const { rerender } = render(<Input label="Start" hint="24-hour time" />);
    const field = screen.getByLabelText('Start');
    expect(field).toHaveAccessibleDescription('24-hour time');
    rerender(<Input label="Start" hint="24-hour time" error="Not a time" />);
    expect(field).toHaveAccessibleDescription('Not a time');
    expect(field).toHaveAttribute('aria-invalid', 'true');
    expect(screen.queryByText('24-hour time')).not.toBeInTheDocument();
    render(<Input label="End" id="quiet-end" />);
    expect(screen.getByLabelText('End')).toHaveAttribute('id', 'quiet-end');
  });

  it('Select lists its options by value', async () => {
    const onChange = vi.fn();
    render(
      <Select
        label="Snooze"
        value="5"
        onChange={(event) => onChange(event.target.value)}
        options={[
          { value: 5, label: '5 minutes' },
          { value: 10, label: '10 minutes' },
          { value: 15, label: '15 minutes', disabled: true },
        ]}
      />,
    );
    await userEvent.selectOptions(screen.getByLabelText('Snooze'), '10 minutes');
    expect(onChange).toHaveBeenCalledWith('10');
    expect(screen.getByRole('option', { name: '15 minutes' })).toBeDisabled();
  });

  it('OptionGrid presses the option equal to the value and reports clicks', async () => {
    const onChange = vi.fn();
    const options = [15, 30, 45, 60].map((value) => ({ value, label: `${value} min` }));
    render(<OptionGrid options={options} value={30} onChange={onChange} variant="water" />);
    expect(screen.getByRole('button', { name: '30 min' })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByRole('button', { name: '45 min' })).toHaveAttribute('aria-pressed', 'false');
    await userEvent.click(screen.getByRole('button', { name: '45 min' }));
    expect(onChange).toHaveBeenCalledWith(45);
  });

  it('StatusDot and LoadingState', () => {
    render(
      <>
        <StatusDot active label="On" />
        <LoadingState />
        <LoadingState message="Loading settings..." />
      </>,
    );
    expect(screen.getByRole('img', { name: 'On' })).toHaveClass('q-status-dot--active');
    expect(screen.getByText('Loading...')).toBeInTheDocument();
    expect(screen.getByText('Loading settings...')).toBeInTheDocument();
  });
});
