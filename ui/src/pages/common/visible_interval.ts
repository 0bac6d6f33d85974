import { useEffect, useRef } from 'react';

/**
 * Calls `tick` every `periodMs` while someone can see the page. Hiding the
 * window stops the timer; showing it again calls `tick` at once, so what is on
 * screen is current, and starts the timer over. Leaving the page stops it.
 */
export function useVisibleInterval(tick: () => void, periodMs: number): void {
  const latest = useRef(tick);
  useEffect(() => {
    latest.current = tick;
  });

  useEffect(() => {
    let timer: number | undefined;
    const start = () => {
      if (timer === undefined) timer = window.setInterval(() => latest.current(), periodMs);
    };
    const stop = () => {
      if (timer === undefined) return;
      window.clearInterval(timer);
      timer = undefined;
    };
    const follow = () => {
      if (document.visibilityState === 'hidden') {
        stop();
      } else if (timer === undefined) {
        latest.current();
        start();
      }
    };
    if (document.visibilityState !== 'hidden') start();
    document.addEventListener('visibilitychange', follow);
    return () => {
      document.removeEventListener('visibilitychange', follow);
      stop();
    };
  }, [periodMs]);
}
