import { useCallback, useEffect, useState } from 'react';

export interface LoadedSettings<T> {
  /** The values read, the defaults until then and after a failure. */
  values: T;
  loading: boolean;
  /** The read failed and the defaults are shown. */
  failed: boolean;
}

/**
 * Reads a page's settings once when it appears (all keys at once). A failed
 * read leaves the defaults on screen and reports it, so no page waits for ever.
 */
export function useLoadedSettings<T extends object>(
  read: () => Promise<T>,
  defaults: T,
  failureLine?: string,
): [LoadedSettings<T>, (change: Partial<T>) => void] {
  const [state, setState] = useState<LoadedSettings<T>>({
    values: defaults,
    loading: true,
    failed: false,
  });
  useEffect(() => {
    let live = true;
    read()
      .then((values) => {
        if (live) setState((current) => ({ ...current, values, loading: false }));
      })
      .catch((error: unknown) => {
        console.error(failureLine ?? 'Error loading settings:', error);
        if (live) setState((current) => ({ ...current, loading: false, failed: true }));
      });
    return () => {
      live = false;
    };
    // Read once per appearance.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const update = useCallback(
    (change: Partial<T>) =>
      setState((current) => ({ ...current, values: { ...current.values, ...change } })),
    [],
  );
  return [state, update];
}
