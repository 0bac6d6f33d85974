export { FeedbackForm } from './FeedbackForm';
export { FEEDBACK_KEY, saveFeedback } from './feedback';
export type { FeedbackEntry, FeedbackRating } from './feedback';
