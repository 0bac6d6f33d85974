import { PagePlaceholder } from '../../shell/PagePlaceholder';

export function SchedulePage() {
  return <PagePlaceholder title="Schedule" />;
}
