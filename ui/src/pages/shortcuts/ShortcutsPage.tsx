import { m } from 'framer-motion';
import { Fragment } from 'react';
import { Card, PageHeader, Icon, isMacPlatform } from '../../controls';
import { useEntrance } from '../common';
import { SHORTCUT_GROUPS, shortcutCaps } from './shortcut_groups';
import './shortcuts.css';

function KeyCap({ children }: { children: string }) {
  return <kbd className="key-cap">{children}</kbd>;
}

export function ShortcutsPage() {
  const groups = SHORTCUT_GROUPS.length;
  const entrance = useEntrance();
  const mac = isMacPlatform();
  return (
    <div className="page">
      <PageHeader
        icon={<Icon name="keyboard" size={24} />}
        title="Keyboard Shortcuts"
        subtitle="Quick access to Quorvil features"
      />
      {SHORTCUT_GROUPS.map((group, index) => (
        <Card key={group.title} className="shortcut-group" {...entrance(index)}>
          <h2 className="shortcut-group__title">{group.title}</h2>
          <ul className="shortcut-list">
            {group.shortcuts.map((shortcut) => (
              <li key={shortcut.action} className="shortcut-row">
                <span>{shortcut.action}</span>
                <span className="shortcut-keys">
                  {shortcutCaps(shortcut.keys, mac).map((key, keyIndex) => (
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
      <m.aside className="pro-tip" {...entrance(groups)}>
        <span className="pro-tip__sign" aria-hidden="true">
          💡
        </span>
        <div>
          <p className="pro-tip__heading">Where they work</p>
          <p className="pro-tip__text">
            These keys work while the Quorvil window has focus. In the {mac ? 'menu bar' : 'panel'}{' '}
            icon&apos;s menu, <KeyCap>{mac ? '⌘' : 'Ctrl'}</KeyCap> + <KeyCap>Q</KeyCap> quits
            Quorvil.
          </p>
        </div>
      </m.aside>
    </div>
  );
}
