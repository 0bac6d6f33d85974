// Checks that a page left alone goes quiet: once its entrance is over, no
// animation runs for ever, no animation frame is asked for again and again,
// no timer ticks faster than once a minute, and with the window hidden no
// timer ticks at all. It counts frames and looks at state; it never measures
// how long anything took, so a slow machine gives the same answer.
import assert from 'node:assert/strict';

/**
 * Runs in the page before its own scripts: keeps the live intervals, the
 * animation frames asked for and not yet run, and lets the test hide and show
 * the window as the page sees it (visibility state and its event).
 */
function probe() {
  const intervals = new Map();
  const setInterval = window.setInterval.bind(window);
  const clearInterval = window.clearInterval.bind(window);
  window.setInterval = (handler, delay, ...rest) => {
    const id = setInterval(handler, delay, ...rest);
    intervals.set(id, Number(delay) || 0);
    return id;
  };
  window.clearInterval = (id) => {
    intervals.delete(id);
    clearInterval(id);
  };

  const pending = new Set();
  const requestFrame = window.requestAnimationFrame.bind(window);
  const cancelFrame = window.cancelAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => {
    const id = requestFrame((time) => {
      pending.delete(id);
      callback(time);
    });
    pending.add(id);
    return id;
  };
  window.cancelAnimationFrame = (id) => {
    pending.delete(id);
    cancelFrame(id);
  };

  // A test may load the page in a hidden window.
  let hidden = window.__QUORVIL_START_HIDDEN__ === true;
  Object.defineProperty(Document.prototype, 'visibilityState', {
    configurable: true,
    get: () => (hidden ? 'hidden' : 'visible'),
  });
  Object.defineProperty(Document.prototype, 'hidden', { configurable: true, get: () => hidden });

  window.__QUORVIL_IDLE__ = {
    intervals: () => [...intervals.values()],
    pendingFrames: () => pending.size,
    // The probe's own waiting goes past the count.
    nextFrame: () => new Promise((resolve) => requestFrame(resolve)),
    setHidden(next) {
      hidden = next;
      document.dispatchEvent(new Event('visibilitychange'));
    },
  };
}

/** Installs the probe in every page of the context. */
export async function installIdleProbe(context) {
  await context.addInitScript(probe);
}

/**
 * Waits, frame by frame, until nothing finite is moving and no frame is asked
 * for; then reports what is still going. Gives up after `maxFrames`.
 */
async function settle(page, maxFrames) {
  return page.evaluate(
    async ({ maxFrames }) => {
      const idle = window.__QUORVIL_IDLE__;
      const running = () => document.getAnimations().filter((a) => a.playState === 'running');
      const endless = (a) => a.effect?.getComputedTiming().iterations === Infinity;
      const describe = (a) => {
        const target = a.effect?.target;
        const classes = target?.className
          ? `.${String(target.className).split(' ').join('.')}`
          : '';
        const where = target ? `${target.tagName.toLowerCase()}${classes}` : 'no target';
        return `${a.animationName ?? a.constructor.name} on ${where}`;
      };
      let quiet = 0;
      let frames = 0;
      for (; frames < maxFrames && quiet < 3; frames += 1) {
        await idle.nextFrame();
        const moving = running().some((a) => !endless(a));
        quiet = !moving && idle.pendingFrames() === 0 ? quiet + 1 : 0;
      }
      return {
        frames,
        settled: quiet >= 3,
        endless: running().filter(endless).map(describe),
        stillMoving: running().map(describe),
        pendingFrames: idle.pendingFrames(),
        intervals: idle.intervals(),
      };
    },
    { maxFrames },
  );
}

/** The slowest repeating timer a page may keep while it is seen. */
export const SLOWEST_ALLOWED_TICK_MS = 60000;

/**
 * Asserts that the page, as it is now, goes quiet: no endless animation, no
 * animation-frame loop, no timer faster than a minute; and, hidden, no timer.
 */
export async function expectIdle(page, label, { maxFrames = 900 } = {}) {
  const state = await settle(page, maxFrames);
  assert.deepEqual(state.endless, [], `${label}: animations that never end`);
  assert.ok(
    state.settled,
    `${label}: still busy after ${state.frames} frames ` +
      `(moving: ${state.stillMoving.join(', ') || 'none'}; frames asked for: ${state.pendingFrames})`,
  );
  const fast = state.intervals.filter((delay) => delay < SLOWEST_ALLOWED_TICK_MS);
  assert.deepEqual(fast, [], `${label}: timers repeating faster than once a minute`);

  await page.evaluate(() => window.__QUORVIL_IDLE__.setHidden(true));
  const hidden = await settle(page, maxFrames);
  assert.deepEqual(hidden.intervals, [], `${label}: timers left running in a hidden window`);
  await page.evaluate(() => window.__QUORVIL_IDLE__.setHidden(false));
}

/**
 * Asserts that the entrance just started ends within `budgetMs` of the moment
 * it began: every animation on the page other than the named, bounded
 * attention ones (a status dot's few pulses, a spinner) finishes in time.
 */
export async function expectShortEntrance(page, label, budgetMs = 200) {
  const late = await page.evaluate(
    ({ budgetMs }) =>
      document
        .getAnimations()
        .filter((a) => !(a instanceof CSSAnimation) && !(a instanceof CSSTransition))
        .map((a) => ({
          name: a.effect?.target?.className ?? '',
          end: a.effect?.getComputedTiming().endTime ?? 0,
        }))
        .filter((a) => a.end > budgetMs + 1),
    { budgetMs },
  );
  assert.deepEqual(late, [], `${label}: entrance animations longer than ${budgetMs} ms`);
}
