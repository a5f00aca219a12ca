// CityPicker: a field showing the current city's path (province, city, district) that opens a
// panel to walk the region table: a breadcrumb from "全国" down to the opened entry and a grid of
// that level's entries. An entry with children opens; one without is picked.
import { useEffect, useMemo, useRef, useState } from 'react';
import { cityPath, regionTable, type RegionEntry } from '../core/weather';
import { ChevronIcon, useLayout } from '../shell/ui';

export interface CityPick {
  /** The entry's own name. */
  name: string;
  lng: number;
  lat: number;
  /** The opened names followed by the entry's. */
  path: string[];
}

export interface CityPickerProps {
  /** The current city's name; null or "" when none is chosen. */
  current: string | null;
  onPick: (pick: CityPick) => void;
}

export const CITY_PLACEHOLDER = '选择城市（省 → 市 → 区/县）';

export function CityPicker({ current, onPick }: CityPickerProps) {
  const [open, setOpen] = useState(false);
  const [opened, setOpened] = useState<RegionEntry[]>([]);
  const root = useRef<HTMLDivElement>(null);
  const wide = useLayout() === 'wide';
  const path = useMemo(() => cityPath(current ?? ''), [current]);
  const level = opened.length === 0 ? regionTable() : (opened[opened.length - 1]!.d ?? []);
  const highlighted = path[path.length - 1];

  // On the wide layout the panel hangs over the page and closes on a press outside the picker.
  useEffect(() => {
    if (!open || !wide) return;
    const onDown = (event: MouseEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open, wide]);

  const choose = (entry: RegionEntry) => {
    if (entry.d?.length) {
      setOpened([...opened, entry]);
      return;
    }
    onPick({
      name: entry.n,
      lng: entry.g[0],
      lat: entry.g[1],
      path: [...opened.map((e) => e.n), entry.n],
    });
    setOpen(false);
    setOpened([]);
  };

  return (
    <div ref={root} className={`city-picker${wide ? ' city-picker--wide' : ''}`}>
      <button
        type="button"
        className="city-picker__field"
        aria-expanded={open}
        aria-haspopup="true"
        onClick={() => setOpen(!open)}
      >
        <span className={path.length ? 'city-picker__path' : 'city-picker__placeholder'}>
          {path.length ? path.join(' ') : CITY_PLACEHOLDER}
        </span>
        <ChevronIcon up={open} />
      </button>
      {open && (
        <div className="city-picker__panel" role="group" aria-label="选择城市">
          <nav className="city-picker__crumbs" aria-label="已选层级">
            {[{ n: '全国' } as Pick<RegionEntry, 'n'>, ...opened].map((entry, i, all) => (
              <span key={`${i}-${entry.n}`} className="city-picker__crumb-wrap">
                {i > 0 && (
                  <span className="city-picker__sep" aria-hidden="true">
                    ›
                  </span>
                )}
                <button
                  type="button"
                  className={`city-picker__crumb${i === all.length - 1 ? ' city-picker__crumb--last' : ''}`}
                  aria-current={i === all.length - 1 ? 'location' : undefined}
                  onClick={() => setOpened(opened.slice(0, i))}
                >
                  {entry.n}
                </button>
              </span>
            ))}
          </nav>
          <div className={`city-picker__grid city-picker__grid--${opened.length === 0 ? 2 : 3}`}>
            {level.map((entry, i) => (
              <button
                type="button"
                key={`${i}-${entry.n}`}
                title={entry.n}
                className={`city-picker__item${entry.n === highlighted ? ' city-picker__item--on' : ''}`}
                aria-pressed={entry.n === highlighted}
                onClick={() => choose(entry)}
              >
                {entry.n}
              </button>
            ))}
          </div>
        </div>
      )}
    </div>
  );
}
