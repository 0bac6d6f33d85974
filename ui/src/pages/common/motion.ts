import { ENTRANCE_BUDGET_S, useEntranceAllowed, useMotionAllowed } from '../../theme';

/**
 * Entry animations of the pages: the elements fade in from a little below,
 * one just after another, and the whole entrance is over within
 * ENTRANCE_BUDGET_S. With motion reduced, or while the window is hidden,
 * every element starts in place and nothing moves.
 */

export { useMotionAllowed };

export interface EntranceOptions {
  /** Seconds each element takes to move into place. */
  duration?: number;
  /** Seconds between one element and the next. */
  stagger?: number;
  /** How far below its place an element starts, in pixels. */
  rise?: number;
}

/** The delay of the k-th element: staggered, but never past the entrance budget. */
export function entranceDelay(index: number, duration: number, stagger: number): number {
  return Math.max(0, Math.min(index * stagger, ENTRANCE_BUDGET_S - duration));
}

/** Props for the k-th element of a page that fades in from below, one after another. */
export function useEntrance({ duration = 0.15, stagger = 0.015, rise = 8 }: EntranceOptions = {}) {
  const allowed = useEntranceAllowed();
  const length = Math.min(duration, ENTRANCE_BUDGET_S);
  return (index: number) =>
    allowed
      ? {
          initial: { opacity: 0, y: rise },
          animate: { opacity: 1, y: 0 },
          transition: {
            duration: length,
            delay: entranceDelay(index, length, stagger),
            ease: 'easeOut' as const,
          },
        }
      : { initial: false as const };
}
