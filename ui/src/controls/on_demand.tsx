import { lazy, useState } from 'react';
import type { ComponentType } from 'react';

/**
 * A view that comes in a script of its own, loaded when it is first wanted.
 *
 * Once its script has loaded the view is drawn at once. Only a view still
 * loading suspends, and then React holds back what replaces the empty space
 * until 300 ms after it was first left empty; so callers preload a view they
 * are about to show.
 */
export interface OnDemand<P extends object> {
  View: ComponentType<P>;
  /** Loads the script (once) and what the view reads ahead; never rejects. */
  preload: () => Promise<void>;
}

export function onDemand<P extends object>(
  load: () => Promise<ComponentType<P>>,
  readAhead: () => Promise<void> = () => Promise.resolve(),
): OnDemand<P> {
  let loaded: ComponentType<P> | null = null;
  let loading: Promise<ComponentType<P>> | null = null;
  const script = () => {
    loading ??= load().then(
      (component) => (loaded = component),
      (error: unknown) => {
        // The next showing tries again.
        loading = null;
        throw error;
      },
    );
    return loading;
  };
  const Lazy = lazy(() =>
    script().then(async (component) => {
      await readAhead();
      return { default: component };
    }),
  );
  function View(props: P) {
    // Chosen once per showing: switching type later would start the view afresh.
    const [Shown] = useState<ComponentType<P>>(() => loaded ?? Lazy);
    return <Shown {...props} />;
  }
  return {
    View,
    preload: () =>
      script()
        .then(readAhead)
        .catch(() => {
          // Showing the view retries and reports a failure there.
        }),
  };
}
