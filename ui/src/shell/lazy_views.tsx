import { Suspense, lazy, useState } from 'react';
import type { ComponentType } from 'react';
import type { UpdatePanelProps } from '../updates/UpdatePanel';
import type { PageId } from './navigation';

/**
 * The views the window loads only when it shows them: each page, the setup
 * wizard and the update panel come in their own script, so the first paint
 * needs just the shell and the page on screen.
 */

const LOADERS = {
  // The dashboard waits briefly for its figures so that it is drawn once, complete.
  dashboard: () =>
    import('../pages/dashboard').then(async (m) => {
      await m.readAhead();
      return { default: m.DashboardPage };
    }),
  water: () => import('../pages/water').then((m) => ({ default: m.WaterReminderPage })),
  stand: () => import('../pages/stand').then((m) => ({ default: m.StandReminderPage })),
  schedule: () => import('../pages/schedule').then((m) => ({ default: m.SchedulePage })),
  shortcuts: () => import('../pages/shortcuts').then((m) => ({ default: m.ShortcutsPage })),
  appearance: () => import('../pages/appearance').then((m) => ({ default: m.AppearancePage })),
  settings: () => import('../pages/settings').then((m) => ({ default: m.SettingsPage })),
};

/** Starts loading a page's script ahead of its first showing (a pointer over its item). */
export function preloadPage(page: PageId): void {
  LOADERS[page]().catch(() => {
    // Showing the page retries and reports a failure there.
  });
}

export const PAGES: Record<Exclude<PageId, 'settings'>, ComponentType> = {
  dashboard: lazy(LOADERS.dashboard),
  water: lazy(LOADERS.water),
  stand: lazy(LOADERS.stand),
  schedule: lazy(LOADERS.schedule),
  shortcuts: lazy(LOADERS.shortcuts),
  appearance: lazy(LOADERS.appearance),
};

export const SettingsPage = lazy(LOADERS.settings);

export const OnboardingWizard = lazy(() =>
  import('../onboarding/OnboardingWizard').then((m) => ({ default: m.OnboardingWizard })),
);

const LazyUpdatePanel = lazy(() =>
  import('../updates/UpdatePanel').then((m) => ({ default: m.UpdatePanel })),
);

/**
 * The update panel, loaded when the first update is offered; from then on it
 * stays mounted so that dismissing it can play its exit.
 */
export function UpdatePanel(props: UpdatePanelProps) {
  const [offered, setOffered] = useState(false);
  if (props.update && !offered) setOffered(true);
  if (!offered && !props.update) return null;
  return (
    <Suspense fallback={null}>
      <LazyUpdatePanel {...props} />
    </Suspense>
  );
}
