import { PagePlaceholder } from '../../shell/PagePlaceholder';

export function StandReminderPage() {
  return <PagePlaceholder title="Stand-Up Reminder" />;
}
