import { motion } from 'framer-motion';
import { Fragment } from 'react';
import { Card, PageHeader, riseIn, Icon } from '../../controls';
import { SHORTCUT_GROUPS } from './shortcut_groups';
import './shortcuts.css';

function KeyCap({ children }: { children: string }) {
  return <kbd className="key-cap">{children}</kbd>;
}

export function ShortcutsPage() {
  const groups = SHORTCUT_GROUPS.length;
  return (
    <div className="page">
      <PageHeader
        icon={<Icon name="keyboard" size={24} />}
        title="Keyboard Shortcuts"
        subtitle="Quick access to Quorvil features"
      />
      {SHORTCUT_GROUPS.map((group, index) => (
        <Card key={group.title} className="shortcut-group" {...riseIn(index * 0.1)}>
          <h2 className="shortcut-group__title">{group.title}</h2>
          <ul className="shortcut-list">
            {group.shortcuts.map((shortcut) => (
              <li key={shortcut.action} className="shortcut-row">
                <span>{shortcut.action}</span>
                <span className="shortcut-keys">
                  {shortcut.keys.map((key, keyIndex) => (
                    <Fragment key={key}>
                      {keyIndex > 0 && <span className="shortcut-plus">+</span>}
                      <KeyCap>{key}</KeyCap>
                    </Fragment>
                  ))}
                </span>
              </li>
            ))}
          </ul>
        </Card>
      ))}
      <Card className="custom-shortcuts" {...riseIn(groups * 0.1)}>
        <div className="custom-shortcuts__head">
          <span className="emoji-tile" aria-hidden="true">
            ⚡️
          </span>
          <div>
            <p className="custom-shortcuts__title">Custom Shortcuts</p>
            <p className="custom-shortcuts__line">Create your own keyboard shortcuts</p>
          </div>
        </div>
        <div className="custom-shortcuts__add" aria-disabled="true">
          <Icon name="plus" size={16} />
          <span>Add custom shortcut</span>
        </div>
      </Card>
      <motion.aside className="pro-tip" {...riseIn(groups * 0.1 + 0.1)}>
        <span className="pro-tip__sign" aria-hidden="true">
          💡
        </span>
        <div>
          <p className="pro-tip__heading">Pro Tip</p>
          <p className="pro-tip__text">
            Hold the <KeyCap>⌘</KeyCap> key for 2 seconds to see all available shortcuts in an
            overlay.
          </p>
        </div>
      </motion.aside>
    </div>
  );
}
