import { act, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { MockSetup } from '../bridge';
import { installMockBackend, settle } from '../testing/mock_backend';
import { installColorScheme } from '../testing/match_media';
import { ThemeProvider } from '../theme';
import { TrayNotice } from './TrayNotice';

const TITLE = 'No tray icon on this desktop';

async function start(setup: MockSetup = {}) {
  const backend = installMockBackend(setup);
  render(
    <ThemeProvider>
      <TrayNotice />
    </ThemeProvider>,
  );
  await act(() => settle());
  return backend;
}

describe('TrayNotice', () => {
  beforeEach(() => installColorScheme(false));

  it('says how to come back when no tray host shows the icon', async () => {
    await start({ trayHost: false });
    const notice = screen.getByRole('status');
    expect(notice).toHaveTextContent(TITLE);
    expect(notice).toHaveTextContent('open Quorvil again from your applications menu');
    expect(notice).toHaveTextContent('AppIndicator and KStatusNotifierItem Support');
  });

  it('stays away while a tray host is there', async () => {
    await start({ trayHost: true });
    expect(screen.queryByText(TITLE)).not.toBeInTheDocument();
  });

  it('follows the host as it comes and goes', async () => {
    const backend = await start({ trayHost: false });
    expect(screen.getByText(TITLE)).toBeInTheDocument();
    act(() => backend.setTrayHost(true));
    await vi.waitFor(() => expect(screen.queryByText(TITLE)).not.toBeInTheDocument());
    act(() => backend.setTrayHost(false));
    expect(await screen.findByText(TITLE)).toBeInTheDocument();
  });

  it('shows nothing on a guess when the status cannot be read', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await start({ trayHost: false, failures: { get_tray_status: 'no back end' } });
    expect(screen.queryByText(TITLE)).not.toBeInTheDocument();
    expect(errors).toHaveBeenCalledWith('Error reading the tray status:', 'no back end');
  });

  it('ignores an event without a yes or no', async () => {
    const backend = await start({ trayHost: true });
    act(() => backend.emit('tray:status', { host: 'no' }));
    act(() => backend.emit('tray:status', null));
    await act(() => settle());
    expect(screen.queryByText(TITLE)).not.toBeInTheDocument();
  });
});
