import { PagePlaceholder } from '../../shell/PagePlaceholder';

export function DashboardPage() {
  return <PagePlaceholder title="Dashboard" />;
}
