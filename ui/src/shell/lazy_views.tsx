import { Suspense, lazy, useState } from 'react';
import type { ComponentType } from 'react';
import { onDemand } from '../controls';
import type { OnboardingWizardProps } from '../onboarding/OnboardingWizard';
import type { SettingsPageProps } from '../pages/settings/SettingsPage';
import type { UpdatePanelProps } from '../updates/UpdatePanel';
import type { PageId } from './navigation';

/**
 * The views the window loads only when it shows them: each page, the setup
 * wizard and the update panel come in their own script, so the first paint
 * needs just the shell and the page on screen. The window preloads the view
 * it is about to show (the last page on a cold start, a page under the
 * pointer), so that it is drawn at once.
 */

const VIEWS = {
  // The dashboard waits briefly for its figures so that it is drawn once, complete.
  dashboard: onDemand(
    () => import('../pages/dashboard').then((m) => m.DashboardPage),
    () => import('../pages/dashboard').then((m) => m.readAhead()),
  ),
  water: onDemand(() => import('../pages/water').then((m) => m.WaterReminderPage)),
  stand: onDemand(() => import('../pages/stand').then((m) => m.StandReminderPage)),
  schedule: onDemand(() => import('../pages/schedule').then((m) => m.SchedulePage)),
  shortcuts: onDemand(() => import('../pages/shortcuts').then((m) => m.ShortcutsPage)),
  appearance: onDemand(() => import('../pages/appearance').then((m) => m.AppearancePage)),
  settings: onDemand<SettingsPageProps>(() =>
    import('../pages/settings').then((m) => m.SettingsPage),
  ),
};

/** Loads a page's script ahead of its showing (a cold start, a pointer over its item); never rejects. */
export function preloadPage(page: PageId): Promise<void> {
  return VIEWS[page].preload();
}

export const PAGES: Record<Exclude<PageId, 'settings'>, ComponentType> = {
  dashboard: VIEWS.dashboard.View,
  water: VIEWS.water.View,
  stand: VIEWS.stand.View,
  schedule: VIEWS.schedule.View,
  shortcuts: VIEWS.shortcuts.View,
  appearance: VIEWS.appearance.View,
};

export const SettingsPage = VIEWS.settings.View;

const wizard = onDemand<OnboardingWizardProps>(() =>
  import('../onboarding/OnboardingWizard').then((m) => m.OnboardingWizard),
);

export const OnboardingWizard = wizard.View;

/** Loads the setup wizard's script ahead of its showing; never rejects. */
export const preloadOnboardingWizard = wizard.preload;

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
