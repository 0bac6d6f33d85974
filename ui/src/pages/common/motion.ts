import { useMotionAllowed } from '../../theme';

/**
 * Entry animations of the pages. With Reduce Motion on, every element starts
 * in place and nothing moves.
 */

export interface EntranceOptions {
  /** Seconds each element takes to move into place. */
  duration?: number;
  /** Seconds between one element and the next. */
  stagger?: number;
  /** How far below its place an element starts, in pixels. */
  rise?: number;
}

export { useMotionAllowed };

/** Props for the k-th element of a page that fades in from below, one after another. */
export function useEntrance({ duration = 0.3, stagger = 0.1, rise = 20 }: EntranceOptions = {}) {
  const allowed = useMotionAllowed();
  return (index: number) =>
    allowed
      ? {
          initial: { opacity: 0, y: rise },
          animate: { opacity: 1, y: 0 },
          transition: { duration, delay: index * stagger, ease: 'easeOut' as const },
        }
      : { initial: false as const };
}
