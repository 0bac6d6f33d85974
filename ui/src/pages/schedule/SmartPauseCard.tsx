import { useEffect, useId, useState } from 'react';
import { getDeskSources } from '../../reminders';
import type { DeskSources } from '../../reminders';
import { applyReminderChange } from '../../settings_store';
import { Card, CardHeader, Toggle } from '../../controls';
import { SaveNotice, useSaveNotice } from '../common';

export const SMART_PAUSE_LABEL = "Pause when I'm away or presenting";

const SOURCES: { key: keyof DeskSources; present: string; missing: string }[] = [
  { key: 'away', present: 'idle and lock', missing: 'idle and lock detection' },
  { key: 'dnd', present: 'Do Not Disturb', missing: 'Do Not Disturb detection' },
  { key: 'fullscreen', present: 'full-screen windows', missing: 'full-screen detection' },
];

function joinWithAnd(items: string[]): string {
  return items.length <= 1
    ? items.join('')
    : `${items.slice(0, -1).join(', ')} and ${items.at(-1)!}`;
}

/**
 * Which signals this desktop gives, in words: "On this desktop: idle and
 * lock, Do Not Disturb; full-screen detection is not available."
 */
export function deskSourcesLine(sources: DeskSources): string {
  const present = SOURCES.filter((source) => sources[source.key]).map((source) => source.present);
  const missing = SOURCES.filter((source) => !sources[source.key]).map((source) => source.missing);
  if (present.length === 0) {
    return 'This desktop tells Quorvil none of these, so this switch changes nothing here.';
  }
  const absent = missing.length
    ? `; ${joinWithAnd(missing)} ${missing.length === 1 ? 'is' : 'are'} not available`
    : '';
  return `On this desktop: ${present.join(', ')}${absent}.`;
}

type Sources =
  { state: 'loading' } | { state: 'known'; sources: DeskSources } | { state: 'unknown' };

function useDeskSources(): Sources {
  const [sources, setSources] = useState<Sources>({ state: 'loading' });
  useEffect(() => {
    let live = true;
    void getDeskSources().then((answer) => {
      if (!live) return;
      setSources(answer ? { state: 'known', sources: answer } : { state: 'unknown' });
    });
    return () => {
      live = false;
    };
  }, []);
  return sources;
}

/**
 * The switch that holds reminders while the user is away, in Do Not Disturb
 * or in a full-screen window, with what it does and which of those this
 * desktop can tell.
 */
export function SmartPauseCard({
  enabled,
  onShow,
}: {
  enabled: boolean;
  onShow: (enabled: boolean) => void;
}) {
  const sources = useDeskSources();
  const { notice, report, dismiss } = useSaveNotice();
  const describedBy = useId();
  const toggle = (on: boolean) =>
    void applyReminderChange('smartPauseEnabled', on, enabled, onShow).then((outcome) => {
      if (outcome.ok) return;
      console.error('Error updating smart pause enabled:', outcome.error);
      report('pausing while away or presenting', outcome);
    });
  return (
    <Card>
      <CardHeader
        icon="🖥️"
        title="Smart Schedule"
        subtitle={SMART_PAUSE_LABEL}
        action={
          <Toggle
            checked={enabled}
            onChange={toggle}
            label={SMART_PAUSE_LABEL}
            describedBy={describedBy}
          />
        }
      />
      <div id={describedBy}>
        <p className="schedule-note">
          A reminder that falls due while you are away (no keyboard or mouse for 5 minutes, or the
          screen locked), while Do Not Disturb is on, or while a window fills the screen waits. It
          comes when that ends, if that is within 10 minutes; otherwise it is skipped. Time away at
          least as long as a snooze counts as a stand break.
        </p>
        {sources.state !== 'loading' && (
          <p className="schedule-note schedule-note--sources">
            {sources.state === 'known'
              ? deskSourcesLine(sources.sources)
              : 'Quorvil could not find out which of these this desktop provides.'}
          </p>
        )}
      </div>
      <SaveNotice notice={notice} onDismiss={dismiss} />
    </Card>
  );
}
