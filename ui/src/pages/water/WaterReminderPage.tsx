import { PagePlaceholder } from '../../shell/PagePlaceholder';

export function WaterReminderPage() {
  return <PagePlaceholder title="Water Reminder" />;
}
