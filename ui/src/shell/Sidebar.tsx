import { Icon } from '../controls';
import { preloadPage } from './lazy_views';
import { NAV_SECTIONS, SETTINGS_NAV_ITEM } from './navigation';
import type { NavItem, PageId } from './navigation';

interface SidebarProps {
  current: PageId;
  onSelect: (page: PageId) => void;
}

function SidebarItem({ item, current, onSelect }: { item: NavItem } & SidebarProps) {
  const active = item.id === current;
  return (
    <li>
      <button
        type="button"
        className={`sidebar__item${active ? ' sidebar__item--active' : ''}`}
        aria-current={active ? 'page' : undefined}
        onClick={() => onSelect(item.id)}
        // A pointer on its way or the keyboard's focus fetches the page before the click.
        onPointerEnter={() => void preloadPage(item.id)}
        onFocus={() => void preloadPage(item.id)}
      >
        <Icon name={item.icon} className="sidebar__icon" />
        <span>{item.label}</span>
      </button>
    </li>
  );
}

export function Sidebar({ current, onSelect }: SidebarProps) {
  return (
    <nav className="sidebar" aria-label="Main">
      <div className="sidebar__brand">
        <img className="sidebar__logo" src="/logo.svg" alt="" width={36} height={36} />
        <div>
          <div className="sidebar__name">Quorvil</div>
          <div className="sidebar__tagline">Wellness</div>
        </div>
      </div>
      <div className="sidebar__sections">
        {NAV_SECTIONS.map((section) => (
          <div key={section.title} className="sidebar__section">
            <h2 className="sidebar__section-title">{section.title}</h2>
            <ul className="sidebar__list">
              {section.items.map((item) => (
                <SidebarItem key={item.id} item={item} current={current} onSelect={onSelect} />
              ))}
            </ul>
          </div>
        ))}
      </div>
      <ul className="sidebar__list sidebar__foot">
        <SidebarItem item={SETTINGS_NAV_ITEM} current={current} onSelect={onSelect} />
      </ul>
    </nav>
  );
}
