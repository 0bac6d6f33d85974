import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MockBackend, setBridge } from '../bridge';
import type { BridgeChannel } from '../bridge';
import { UpdatePanel } from './index';
import type { UpdateInfo } from './index';

const UPDATE: UpdateInfo = {
  version: '2.1.11',
  currentVersion: '2.1.10',
  body: 'Line one\nLine two',
};

/** A mock back end whose installation the test drives event by event. */
class SteppedBackend extends MockBackend {
  private readonly handlers = new Map<number, (message: unknown) => void>();
  private finish: { resolve: () => void; reject: (error: string) => void } | null = null;
  private events: ((message: unknown) => void) | null = null;

  channel(onMessage: (message: unknown) => void): BridgeChannel {
    const opened = super.channel(onMessage);
    this.handlers.set(opened.id, onMessage);
    return opened;
  }

  invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    if (cmd !== 'plugin:updater|download_and_install') return super.invoke(cmd, args);
    this.calls.push({ cmd, args: {} });
    const reference = (args.onEvent as BridgeChannel).toJSON().__quorvil_channel__;
    this.events = this.handlers.get(reference) ?? null;
    return new Promise<void>((resolve, reject) => {
      this.finish = { resolve, reject };
    });
  }

  send(message: unknown): void {
    this.events?.(message);
  }
  resolveInstall(): void {
    this.finish?.resolve();
  }
  rejectInstall(error: string): void {
    this.finish?.reject(error);
  }
}

let mock: SteppedBackend;

beforeEach(() => {
  mock = new SteppedBackend({ update: { version: '2.1.11' } });
  setBridge(mock);
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
});

async function flush() {
  await act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
}

describe('UpdatePanel', () => {
  it('shows nothing without an update', () => {
    const { container } = render(<UpdatePanel update={null} onDismiss={() => {}} />);
    expect(container).toBeEmptyDOMElement();
  });

  it('offers the update with its notes', () => {
    render(<UpdatePanel update={UPDATE} onDismiss={() => {}} />);
    const panel = screen.getByRole('region', { name: 'Update Available' });
    expect(panel).toHaveTextContent('Version 2.1.11');
    expect(screen.getByText(/Line one/).textContent).toBe('Line one\nLine two');
    expect(screen.getByRole('button', { name: 'Install Now' })).toBeInTheDocument();
  });

  it.each(['Later', 'Close'])('"%s" dismisses without recording anything', async (name) => {
    const onDismiss = vi.fn();
    render(<UpdatePanel update={UPDATE} onDismiss={onDismiss} />);
    await userEvent.click(screen.getByRole('button', { name }));
    expect(onDismiss).toHaveBeenCalledTimes(1);
    expect(mock.settingsFile).toEqual({});
  });

  it('shows rounded progress and restarts 1000 ms after installing', async () => {
    vi.useFakeTimers();
    render(<UpdatePanel update={UPDATE} onDismiss={() => {}} />);
    act(() => screen.getByRole('button', { name: 'Install Now' }).click());
    await flush();

    expect(screen.queryByRole('button', { name: 'Install Now' })).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Close' })).not.toBeInTheDocument();
    expect(screen.getByText('Installing update...')).toBeInTheDocument();

    act(() => mock.send({ event: 'Started', data: { contentLength: 1_000_000 } }));
    expect(screen.getByText('0%')).toBeInTheDocument();
    act(() => mock.send({ event: 'Progress', data: { chunkLength: 250_000 } }));
    expect(screen.getByText('25%')).toBeInTheDocument();
    expect(screen.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '25');
    act(() => mock.send({ event: 'Progress', data: { chunkLength: 3_337 } }));
    expect(screen.getByText('25%')).toBeInTheDocument(); // 25.33 rounds down
    act(() => mock.send({ event: 'Progress', data: { chunkLength: 2_000 } }));
    expect(screen.getByText('26%')).toBeInTheDocument(); // 25.53 rounds up
    expect(screen.queryByText('Restarting application...')).not.toBeInTheDocument();
    act(() => mock.send({ event: 'Finished' }));
    expect(screen.getByText('100%')).toBeInTheDocument();
    expect(screen.getByText('Restarting application...')).toBeInTheDocument();

    act(() => mock.resolveInstall());
    await flush();
    act(() => vi.advanceTimersByTime(999));
    await flush();
    expect(mock.restarted).toBe(false);
    act(() => vi.advanceTimersByTime(1));
    await flush();
    expect(mock.restarted).toBe(true);
  });

  it('says so and can be closed when the installed update cannot restart the app', async () => {
    vi.useFakeTimers();
    mock.fail('plugin:process|restart', 'cannot restart: the executable cannot be run');
    const onDismiss = vi.fn();
    render(<UpdatePanel update={UPDATE} onDismiss={onDismiss} />);
    act(() => screen.getByRole('button', { name: 'Install Now' }).click());
    await flush();
    act(() => mock.send({ event: 'Finished' }));
    act(() => mock.resolveInstall());
    await flush();
    act(() => vi.advanceTimersByTime(1000));
    await flush();

    expect(mock.restarted).toBe(false);
    expect(screen.getByRole('alert')).toHaveTextContent(
      'The update is installed, but Quorvil could not restart.',
    );
    expect(screen.queryByText('Installing update...')).not.toBeInTheDocument();
    // Installing again would fetch the same version: only closing is offered.
    expect(screen.queryByRole('button', { name: 'Install Now' })).not.toBeInTheDocument();
    act(() => screen.getByRole('button', { name: 'Close' }).click());
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });

  it('brings the buttons back with the error text after a failure', async () => {
    render(<UpdatePanel update={UPDATE} onDismiss={() => {}} />);
    await userEvent.click(screen.getByRole('button', { name: 'Install Now' }));
    act(() => mock.send({ event: 'Started', data: { contentLength: 100 } }));
    act(() => mock.send({ event: 'Progress', data: { chunkLength: 40 } }));
    act(() => mock.rejectInstall('the update was signed with a different key'));

    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Failed to install update. Please try again later.',
    );
    expect(screen.getByRole('button', { name: 'Install Now' })).toBeInTheDocument();
    expect(mock.restarted).toBe(false);

    // A second attempt clears the error and keeps the last percentage until "Started".
    await userEvent.click(screen.getByRole('button', { name: 'Install Now' }));
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(screen.getByText('40%')).toBeInTheDocument();
    act(() => mock.send({ event: 'Started', data: { contentLength: null } }));
    expect(screen.getByText('0%')).toBeInTheDocument();
  });

  it('keeps the card of an install under way when a newer update is found, then offers that one', async () => {
    const { rerender } = render(<UpdatePanel update={UPDATE} onDismiss={() => {}} />);
    await userEvent.click(screen.getByRole('button', { name: 'Install Now' }));
    act(() => mock.send({ event: 'Started', data: { contentLength: 100 } }));
    rerender(<UpdatePanel update={{ ...UPDATE, version: '2.1.12' }} onDismiss={() => {}} />);
    // No second "Install Now" beside the install that runs.
    expect(screen.getByText('Version 2.1.11')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Install Now' })).not.toBeInTheDocument();

    act(() => mock.rejectInstall('connection reset'));
    expect(await screen.findByText('Version 2.1.12')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByText('Version 2.1.11')).not.toBeInTheDocument());
    expect(screen.getByRole('button', { name: 'Install Now' })).toBeInTheDocument();
    expect(
      mock.calls.filter((call) => call.cmd === 'plugin:updater|download_and_install'),
    ).toHaveLength(1);
  });

  it('shows the error when no update is offered any more', async () => {
    mock.update = null;
    render(<UpdatePanel update={UPDATE} onDismiss={() => {}} />);
    await userEvent.click(screen.getByRole('button', { name: 'Install Now' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Failed to install update. Please try again later.',
    );
  });
});
