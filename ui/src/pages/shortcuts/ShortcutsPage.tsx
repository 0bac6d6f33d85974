import { PagePlaceholder } from '../../shell/PagePlaceholder';

export function ShortcutsPage() {
  return <PagePlaceholder title="Keyboard Shortcuts" />;
}
