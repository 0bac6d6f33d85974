import { AnimatePresence, motion } from 'framer-motion';
import { useState } from 'react';
import { useDisplayPreferences } from '../theme';
import { Button } from '../controls';
import { saveFeedback } from './feedback';
import type { FeedbackRating } from './feedback';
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
  const [sent, setSent] = useState(false);
  const [sending, setSending] = useState(false);
  const motionAllowed = !useDisplayPreferences().reduceMotion;

  const send = async () => {
    if (!rating || sending) return;
    setSending(true);
    try {
      await saveFeedback(rating, message);
      setSent(true);
    } catch (error) {
      console.error('Error saving feedback:', error);
    } finally {
      setSending(false);
    }
  };

  const startOver = () => {
    setRating(null);
    setMessage('');
    setSent(false);
  };

  if (sent) {
    return (
      <motion.div
        className="feedback-thanks"
        initial={motionAllowed ? { opacity: 0, scale: 0.95 } : false}
        animate={{ opacity: 1, scale: 1 }}
        transition={{ duration: 0.25 }}
      >
        <span className="feedback-thanks__sign" aria-hidden="true">
          🙏
        </span>
        <p className="feedback-thanks__title">Thank you for your feedback!</p>
        <p className="feedback-thanks__line">It helps us make Quorvil better.</p>
        <button type="button" className="text-button" onClick={startOver}>
          Send more feedback
        </button>
      </motion.div>
    );
  }

  return (
    <div className="feedback-form">
      <p className="feedback-form__question">How&apos;s your experience with Quorvil?</p>
      <div className="feedback-form__ratings">
        {RATINGS.map((entry) => (
          <button
            key={entry.rating}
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
          <motion.div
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
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}
