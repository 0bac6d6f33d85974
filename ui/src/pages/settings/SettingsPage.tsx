import { PagePlaceholder } from '../../shell/PagePlaceholder';

export interface SettingsPageProps {
  /** Called after the onboarding flags have been reset: the window returns to setup. */
  onRestartSetup: () => void;
}

export function SettingsPage(props: SettingsPageProps) {
  void props;
  return <PagePlaceholder title="Settings" />;
}
