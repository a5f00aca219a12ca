// The habit icons, their labels and the colours offered. A stored icon name not in the list is
// drawn as the default tick, so a name added by a newer program still shows something sensible.
import type { ReactNode } from 'react';
import { Icon } from '../../shell/ui';

export interface HabitIconChoice {
  /** Stored in `icon`; '' is the default. */
  name: string;
  label: string;
}

export const HABIT_ICONS: readonly HabitIconChoice[] = [
  { name: '', label: '默认' },
  { name: 'run', label: '跑步' },
  { name: 'book', label: '读书' },
  { name: 'droplet', label: '喝水' },
  { name: 'moon', label: '睡觉' },
  { name: 'pill', label: '吃药' },
  { name: 'leaf', label: '冥想' },
  { name: 'letter', label: '背单词' },
  { name: 'dumbbell', label: '健身' },
];

export const HABIT_COLORS: readonly string[] = [
  '#14b8a6',
  '#0ea5e9',
  '#f59e0b',
  '#f43f5e',
  '#8b5cf6',
  '#64748b',
];

const TICK = <path d="M5 12.5l4.5 4.5L19 7.5" />;

const SHAPES: Readonly<Record<string, ReactNode>> = {
  '': TICK,
  run: (
    <>
      <circle cx="14.5" cy="4.5" r="1.8" />
      <path d="M9 21l2.5-5.5L14 17v4M11.5 15.5L13 9l-3.5 1.5L8 13.5M13 9l2.5 3.5H19" />
    </>
  ),
  book: (
    <>
      <path d="M4 5.5c2.7-1 5.3-1 8 .8 2.7-1.8 5.3-1.8 8-.8v13c-2.7-1-5.3-1-8 .8-2.7-1.8-5.3-1.8-8-.8z" />
      <path d="M12 6.3v13" />
    </>
  ),
  droplet: <path d="M12 3.5c3.7 4.6 6 7.9 6 10.6a6 6 0 0 1-12 0c0-2.7 2.3-6 6-10.6z" />,
  moon: <path d="M19.5 14.8A8 8 0 1 1 9.2 4.5a6.3 6.3 0 0 0 10.3 10.3z" />,
  pill: (
    <>
      <path d="M5.6 13.2l7.6-7.6a3.7 3.7 0 0 1 5.2 5.2l-7.6 7.6a3.7 3.7 0 0 1-5.2-5.2z" />
      <path d="M9.4 9.4l5.2 5.2" />
    </>
  ),
  leaf: (
    <>
      <path d="M5 19c0-8.3 5-14 15-14 0 9.3-6 14-13.5 14z" />
      <path d="M5 19l8.5-8.5" />
    </>
  ),
  letter: (
    <>
      <rect x="3.5" y="4" width="17" height="16" rx="2.5" />
      <path d="M8.5 16.5L12 7.5l3.5 9M9.7 13.5h4.6" />
    </>
  ),
  dumbbell: <path d="M6.5 7.5v9M17.5 7.5v9M3.5 10v4M20.5 10v4M6.5 12h11" />,
};

/** A habit's icon in the text colour; decoration, named by the control around it. */
export function HabitGlyph({ name, size = 18 }: { name: string; size?: number }) {
  return (
    <Icon size={size} className="habit-glyph">
      {/* Own keys only: a stored name such as "constructor" is no shape. */}
      {Object.hasOwn(SHAPES, name) ? SHAPES[name] : TICK}
    </Icon>
  );
}
