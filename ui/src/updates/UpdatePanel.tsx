import type { UpdateInfo } from './index';

export interface UpdatePanelProps {
  update: UpdateInfo | null;
  onDismiss: () => void;
}

/** Offers a held update; shows nothing until the updater lands. */
export function UpdatePanel(props: UpdatePanelProps) {
  void props;
  return null;
}
