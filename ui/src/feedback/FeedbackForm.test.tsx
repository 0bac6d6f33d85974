import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import type { MockSetup } from '../bridge';
import { installMockBackend, settle } from '../testing/mock_backend';
import { FeedbackForm } from './index';

function show(setup: MockSetup = {}) {
  const backend = installMockBackend(setup);
  // jsdom has no scrolling; measuring the comment area's height asks for it.
  vi.spyOn(window, 'scrollTo').mockImplementation(() => {});
  render(<FeedbackForm />);
  return backend;
}

const ISO = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;

describe('FeedbackForm', () => {
  it('opens the comment only once a rating is chosen; switching keeps the text', async () => {
    show();
    expect(screen.getByText("How's your experience with Quorvil?")).toBeInTheDocument();
    expect(screen.queryByRole('textbox')).not.toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: /Great!/ }));
    const text = screen.getByRole('textbox');
    expect(text).toHaveAttribute('placeholder', 'What do you like about Quorvil? (optional)');
    await userEvent.type(text, 'Nice app');
    await userEvent.click(screen.getByRole('button', { name: /Could be better/ }));
    expect(screen.getByRole('textbox')).toHaveValue('Nice app');
    expect(screen.getByRole('textbox')).toHaveAttribute(
      'placeholder',
      'What could we improve? (optional)',
    );
    expect(screen.getByRole('button', { name: /Could be better/ })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
  });

  it('appends trimmed entries in order, keeping earlier feedback, then thanks the user', async () => {
    const earlier = { rating: 'negative', message: 'old', timestamp: '2025-06-01T12:34:56.789Z' };
    const backend = show({ settings: { user_feedback: [earlier], water_interval: 45 } });
    await userEvent.click(screen.getByRole('button', { name: /Great!/ }));
    await userEvent.type(screen.getByRole('textbox'), '  \n Love the reminders \n ');
    await userEvent.click(screen.getByRole('button', { name: 'Send Feedback' }));
    expect(await screen.findByText('Thank you for your feedback!')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Send more feedback' }));
    expect(screen.queryByRole('textbox')).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: /Great!/ })).toHaveAttribute('aria-pressed', 'false');
    await userEvent.click(screen.getByRole('button', { name: /Could be better/ }));
    expect(screen.getByRole('textbox')).toHaveValue('');
    await userEvent.click(screen.getByRole('button', { name: 'Send Feedback' }));
    await screen.findByText('Thank you for your feedback!');
    const list = backend.settingsFile.user_feedback as Record<string, string>[];
    expect(list).toHaveLength(3);
    expect(list[0]).toEqual(earlier);
    expect(list[1]).toMatchObject({ rating: 'positive', message: 'Love the reminders' });
    expect(list[2]).toMatchObject({ rating: 'negative', message: '' });
    expect(Object.keys(list[1])).toEqual(['rating', 'message', 'timestamp']);
    expect(list[1].timestamp).toMatch(ISO);
    expect(backend.settingsFile.water_interval).toBe(45);
  });

  it.each([
    ['one entry copied in by hand', { rating: 'positive', message: 'hand', timestamp: 'x' }],
    ['a text', 'remember to thank them'],
  ])('keeps a stored value that is not a list (%s) in front of the new entry', async (_, value) => {
    const backend = show({ settings: { user_feedback: value } });
    await userEvent.click(screen.getByRole('button', { name: /Great!/ }));
    await userEvent.click(screen.getByRole('button', { name: 'Send Feedback' }));
    await screen.findByText('Thank you for your feedback!');
    const list = backend.settingsFile.user_feedback as unknown[];
    expect(list).toHaveLength(2);
    expect(list[0]).toEqual(value);
    expect(list[1]).toMatchObject({ rating: 'positive', message: '' });
  });

  it.each([
    ['the clipboard takes it', true, 'Copied. Paste it into a message to support@quorvil.app.'],
    [
      'no way to copy works here',
      false,
      'Copying did not work here; select the text below and copy it yourself.',
    ],
  ])('copies the feedback, or shows it to copy by hand, when %s', async (_, works, line) => {
    const writeText = vi.fn(() =>
      works ? Promise.resolve() : Promise.reject(new Error('denied')),
    );
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    try {
      show();
      await userEvent.click(screen.getByRole('button', { name: /Great!/ }));
      await userEvent.type(screen.getByRole('textbox'), 'Nice app');
      await userEvent.click(screen.getByRole('button', { name: 'Send Feedback' }));
      await userEvent.click(await screen.findByRole('button', { name: 'Copy Feedback' }));
      expect(await screen.findByText(line)).toBeInTheDocument();
      expect(writeText).toHaveBeenCalledWith(expect.stringContaining('Nice app'));
      const byHand = screen.queryByRole('textbox', { name: 'Your feedback' });
      if (works) expect(byHand).not.toBeInTheDocument();
      else expect((byHand as HTMLTextAreaElement).value).toContain('Nice app');
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('logs a failed save and keeps the form filled in to send again', async () => {
    const backend = show();
    backend.fail('plugin:store|save', 'disk full');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await userEvent.click(screen.getByRole('button', { name: /Could be better/ }));
    await userEvent.type(screen.getByRole('textbox'), 'Too loud');
    await userEvent.click(screen.getByRole('button', { name: 'Send Feedback' }));
    await act(() => settle());
    expect(errors).toHaveBeenCalledWith('Error saving feedback:', 'disk full');
    expect(screen.getByRole('alert')).toHaveTextContent('could not be saved (disk full)');
    expect(screen.getByRole('textbox')).toHaveValue('Too loud');
    expect(screen.getByRole('button', { name: 'Send Feedback' })).toBeEnabled();
    backend.succeed('plugin:store|save');
    await userEvent.click(screen.getByRole('button', { name: 'Send Feedback' }));
    expect(await screen.findByText('Thank you for your feedback!')).toBeInTheDocument();
    expect(backend.settingsFile.user_feedback).toHaveLength(1);
  });

  it('treats an empty stored value as an empty list', async () => {
    const backend = show({ settings: { user_feedback: '' } });
    await userEvent.click(screen.getByRole('button', { name: /Great!/ }));
    await userEvent.click(screen.getByRole('button', { name: 'Send Feedback' }));
    await screen.findByText('Thank you for your feedback!');
    expect(backend.settingsFile.user_feedback).toHaveLength(1);
  });

  it('says the feedback stays on this computer, moves focus to the thanks, and offers a mail draft', async () => {
    const backend = show();
    await userEvent.click(screen.getByRole('button', { name: /Great!/ }));
    await userEvent.type(screen.getByRole('textbox'), 'Nice & calm');
    await userEvent.click(screen.getByRole('button', { name: 'Send Feedback' }));
    const thanks = await screen.findByText('Thank you for your feedback!');
    expect(thanks).toHaveFocus();
    expect(screen.getByText(/kept on this computer/)).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Email Feedback' }));
    await act(() => settle());
    const [address] = backend.openedUrls;
    expect(address).toMatch(/^mailto:support@quorvil\.app\?subject=Quorvil%20feedback&body=/);
    expect(decodeURIComponent(address.split('body=')[1])).toContain('Nice & calm');
    expect(screen.getByRole('status')).toHaveTextContent(/draft opened/);
    backend.fail('plugin:opener|open_url', 'no mail program');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await userEvent.click(screen.getByRole('button', { name: 'Email Feedback' }));
    await act(() => settle());
    expect(screen.getByRole('status')).toHaveTextContent('No mail program could be opened');
    await userEvent.click(screen.getByRole('button', { name: 'Send more feedback' }));
    expect(screen.getByRole('button', { name: /Great!/ })).toHaveFocus();
  });
});
