import { AnimatePresence, m } from 'framer-motion';
import { useEffect, useRef, useState } from 'react';
import { opener } from '../bridge';
import { useMotionAllowed } from '../theme';
import { Button, EXTERNAL_LINKS } from '../controls';
import { copyText, feedbackMailAddress, feedbackText, saveFeedback } from './feedback';
import type { FeedbackEntry, FeedbackRating } from './feedback';
import './feedback.css';

const PLACEHOLDERS: Record<FeedbackRating, string> = {
  positive: 'What do you like about Quorvil? (optional)',
  negative: 'What could we improve? (optional)',
};

const RATINGS: { rating: FeedbackRating; sign: string; caption: string }[] = [
  { rating: 'positive', sign: '👍', caption: 'Great!' },
  { rating: 'negative', sign: '👎', caption: 'Could be better' },
];

/** A thumbs-up or thumbs-down with an optional comment, kept in the settings file. */
export function FeedbackForm() {
  const [rating, setRating] = useState<FeedbackRating | null>(null);
  const [message, setMessage] = useState('');
  const [sent, setSent] = useState<FeedbackEntry | null>(null);
  const [sending, setSending] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [shared, setShared] = useState<string | null>(null);
  const [copyByHand, setCopyByHand] = useState(false);
  const thanksHeading = useRef<HTMLParagraphElement>(null);
  const firstRating = useRef<HTMLButtonElement>(null);
  const returning = useRef(false);
  const motionAllowed = useMotionAllowed();

  // Focus follows the form's content, so it never falls back to the page.
  useEffect(() => {
    if (sent) thanksHeading.current?.focus();
    else if (returning.current) {
      returning.current = false;
      firstRating.current?.focus();
    }
  }, [sent]);

  const send = async () => {
    if (!rating || sending) return;
    setSending(true);
    setFailure(null);
    try {
      setSent(await saveFeedback(rating, message));
      setShared(null);
      setCopyByHand(false);
    } catch (error) {
      console.error('Error saving feedback:', error);
      setFailure(`Your feedback could not be saved (${String(error)}). Please try again.`);
    } finally {
      setSending(false);
    }
  };

  const startOver = () => {
    returning.current = true;
    setRating(null);
    setMessage('');
    setSent(null);
  };

  const copy = async () => {
    if (!sent) return;
    const copied = await copyText(feedbackText(sent));
    setCopyByHand(!copied);
    setShared(
      copied
        ? 'Copied. Paste it into a message to support@quorvil.app.'
        : 'Copying did not work here; select the text below and copy it yourself.',
    );
  };

  const mail = async () => {
    if (!sent) return;
    try {
      await opener.openUrl(feedbackMailAddress(EXTERNAL_LINKS.SUPPORT_EMAIL, sent));
      setShared('A draft opened in your mail program; it is sent when you send it there.');
    } catch (error) {
      console.error('Error opening a mail draft:', error);
      setShared(`No mail program could be opened (${String(error)}). Copy the feedback instead.`);
    }
  };

  if (sent) {
    return (
      <m.div
        className="feedback-thanks"
        initial={motionAllowed ? { opacity: 0, scale: 0.95 } : false}
        animate={{ opacity: 1, scale: 1 }}
        transition={{ duration: 0.2 }}
      >
        <span className="feedback-thanks__sign" aria-hidden="true">
          🙏
        </span>
        <p className="feedback-thanks__title" tabIndex={-1} ref={thanksHeading}>
          Thank you for your feedback!
        </p>
        <p className="feedback-thanks__line">
          It is kept on this computer, in Quorvil&apos;s settings file; nothing was sent. To let us
          read it, copy it or mail it to us.
        </p>
        <div className="feedback-thanks__actions">
          <Button size="sm" variant="secondary" onClick={() => void copy()}>
            Copy Feedback
          </Button>
          <Button size="sm" variant="secondary" onClick={() => void mail()}>
            Email Feedback
          </Button>
        </div>
        {shared && (
          <p className="feedback-thanks__line" role="status">
            {shared}
          </p>
        )}
        {copyByHand && (
          <textarea
            className="feedback-form__text"
            rows={4}
            readOnly
            aria-label="Your feedback"
            value={feedbackText(sent)}
            onFocus={(event) => event.currentTarget.select()}
          />
        )}
        <button type="button" className="text-button" onClick={startOver}>
          Send more feedback
        </button>
      </m.div>
    );
  }

  return (
    <div className="feedback-form">
      <p className="feedback-form__question">How&apos;s your experience with Quorvil?</p>
      <div className="feedback-form__ratings">
        {RATINGS.map((entry, index) => (
          <button
            key={entry.rating}
            ref={index === 0 ? firstRating : undefined}
            type="button"
            className={`feedback-rating feedback-rating--${entry.rating}${
              rating === entry.rating ? ' is-chosen' : ''
            }`}
            aria-pressed={rating === entry.rating}
            onClick={() => setRating(entry.rating)}
          >
            <span className="feedback-rating__sign" aria-hidden="true">
              {entry.sign}
            </span>
            <span className="feedback-rating__caption">{entry.caption}</span>
          </button>
        ))}
      </div>
      <AnimatePresence initial={false}>
        {rating && (
          <m.div
            key="comment"
            className="feedback-form__comment"
            initial={motionAllowed ? { opacity: 0, height: 0 } : false}
            animate={{ opacity: 1, height: 'auto' }}
            exit={motionAllowed ? { opacity: 0, height: 0 } : undefined}
            transition={{ duration: 0.2 }}
          >
            <textarea
              className="feedback-form__text"
              rows={3}
              aria-label="Your comment"
              placeholder={PLACEHOLDERS[rating]}
              value={message}
              onChange={(event) => setMessage(event.target.value)}
            />
            <Button fullWidth disabled={sending} onClick={() => void send()}>
              {sending ? 'Sending...' : 'Send Feedback'}
            </Button>
            {failure && (
              <p className="feedback-form__failure" role="alert">
                {failure}
              </p>
            )}
          </m.div>
        )}
      </AnimatePresence>
    </div>
  );
}
