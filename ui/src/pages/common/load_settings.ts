import { useCallback, useEffect, useRef, useState } from 'react';
import { onSettingChanged } from '../../settings_store';
import type { SettingChange } from '../../settings_store';

export interface LoadedSettings<T> {
  /** The values read, the defaults until then and after a failure. */
  values: T;
  loading: boolean;
  /** The read failed and the defaults are shown. */
  failed: boolean;
}

/**
 * Calls `changed` whenever the back end changes a stored setting while the
 * page is shown (a reminder switched from the tray menu).
 */
export function useSettingChanges(changed: (change: SettingChange) => void): void {
  const latest = useRef(changed);
  latest.current = changed;
  useEffect(() => {
    let live = true;
    let stop: (() => void) | null = null;
    onSettingChanged((change) => latest.current(change))
      .then((unlisten) => {
        if (live) stop = unlisten;
        else unlisten();
      })
      .catch((error: unknown) => console.error('Error listening for setting changes:', error));
    return () => {
      live = false;
      stop?.();
    };
  }, []);
}

/**
 * Reads a page's settings once when it appears (all keys at once), and again
 * when the back end changes one of them (the tray menu). A failed read leaves
 * the defaults on screen and reports it, so no page waits for ever.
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
  useSettingChanges(() => {
    read()
      .then((values) => {
        setState((current) => ({ ...current, values, failed: false }));
      })
      .catch((error: unknown) => console.error(failureLine ?? 'Error loading settings:', error));
  });
  const update = useCallback(
    (change: Partial<T>) =>
      setState((current) => ({ ...current, values: { ...current.values, ...change } })),
    [],
  );
  return [state, update];
}
