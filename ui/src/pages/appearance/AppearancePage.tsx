import { PagePlaceholder } from '../../shell/PagePlaceholder';

export function AppearancePage() {
  return <PagePlaceholder title="Appearance" />;
}
