import { AnimatePresence, m } from 'framer-motion';
import { useEffect, useRef, useState } from 'react';
import type { KeyboardEvent } from 'react';
import { Icon, PageHeader } from '../../controls';
import { useMotionAllowed } from '../common';
import type { UpdateInfo } from '../../updates';
import { AboutTab, preloadFeedbackForm } from './AboutTab';
import { SETTINGS_TABS } from './constants';
import type { SettingsTabId } from './constants';
import { RemindersTab } from './RemindersTab';
import { ScheduleTab } from './ScheduleTab';
import './settings.css';

/** A change of tab: the old content leaves, then the new one comes in, within 0.2 s in all. */
const TAB_OUT_S = 0.08;
const TAB_IN_S = 0.12;

export interface SettingsPageProps {
  /** Called after the onboarding flags have been reset: the window returns to setup. */
  onRestartSetup: () => void;
  /** Called with an update that "Check for Updates" found, so the window can offer it. */
  onUpdateFound?: (update: UpdateInfo) => void;
}

/** The general preferences in three tabs; each tab reads its settings afresh when shown. */
export function SettingsPage({ onRestartSetup, onUpdateFound }: SettingsPageProps) {
  const [tab, setTab] = useState<SettingsTabId>('reminders');
  const motionAllowed = useMotionAllowed();
  const tabButtons = useRef(new Map<SettingsTabId, HTMLButtonElement>());

  useEffect(() => {
    void preloadFeedbackForm();
  }, []);

  // The tabs pattern: arrows move (and wrap), Home and End jump, and the
  // tab that takes the focus is shown.
  const onTabKey = (event: KeyboardEvent<HTMLButtonElement>) => {
    const index = SETTINGS_TABS.findIndex((entry) => entry.id === tab);
    const last = SETTINGS_TABS.length - 1;
    const moves: Record<string, number> = {
      ArrowRight: index === last ? 0 : index + 1,
      ArrowLeft: index === 0 ? last : index - 1,
      Home: 0,
      End: last,
    };
    const next = moves[event.key];
    if (next === undefined) return;
    event.preventDefault();
    const id = SETTINGS_TABS[next].id;
    setTab(id);
    tabButtons.current.get(id)?.focus();
  };

  return (
    <div className="page settings-page">
      <PageHeader
        icon={<Icon name="gear" size={24} />}
        title="Settings"
        subtitle="Manage your reminders, schedule and app preferences"
      />
      <div className="settings-tabs" role="tablist" aria-label="Settings sections">
        {SETTINGS_TABS.map((entry) => {
          const active = entry.id === tab;
          return (
            <button
              key={entry.id}
              type="button"
              role="tab"
              id={`settings-tab-${entry.id}`}
              aria-selected={active}
              tabIndex={active ? 0 : -1}
              ref={(node) => {
                if (node) tabButtons.current.set(entry.id, node);
                else tabButtons.current.delete(entry.id);
              }}
              onKeyDown={onTabKey}
              aria-controls="settings-tab-panel"
              className={`settings-tab${active ? ' is-active' : ''}`}
              onClick={() => setTab(entry.id)}
            >
              {active && (
                <m.span
                  layoutId="settings-tab-highlight"
                  className="settings-tab__highlight"
                  transition={
                    motionAllowed ? { type: 'spring', duration: 0.6, bounce: 0.2 } : { duration: 0 }
                  }
                />
              )}
              <span className="settings-tab__content">
                <Icon name={entry.icon} size={16} />
                {entry.label}
              </span>
            </button>
          );
        })}
      </div>
      <div className="settings-panel">
        <AnimatePresence mode="wait" initial={false}>
          <m.div
            key={tab}
            id="settings-tab-panel"
            role="tabpanel"
            tabIndex={0}
            aria-labelledby={`settings-tab-${tab}`}
            initial={motionAllowed ? { opacity: 0, y: 10 } : false}
            animate={{ opacity: 1, y: 0, transition: { duration: motionAllowed ? TAB_IN_S : 0 } }}
            exit={
              motionAllowed
                ? { opacity: 0, y: -10, transition: { duration: TAB_OUT_S } }
                : { opacity: 1, transition: { duration: 0 } }
            }
          >
            {tab === 'reminders' && <RemindersTab />}
            {tab === 'schedule' && <ScheduleTab />}
            {tab === 'about' && (
              <AboutTab onRestartSetup={onRestartSetup} onUpdateFound={onUpdateFound} />
            )}
          </m.div>
        </AnimatePresence>
      </div>
    </div>
  );
}
