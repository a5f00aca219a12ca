// The countdown days of each calendar day: in a month cell's top row the first one as
// "{icon} {title} · {text}" in its colour with "+n" for the other labels (and, in a compact cell,
// up to three dots in the countdown days' colours), with every label in the tooltip; at the head
// of a week column one line each. What the cells of a grid show comes from the core in one call;
// a cell's whole list (its tooltip, a week column) is asked for when it is needed, since a busy
// grid has thousands of labels (a count-up labels every day).
import { useMemo, useState } from 'react';
import { countdownDayLabels, countdownMonthSummary, dayDiff } from '../core';
import type { DayCellView, DayMarksDraw } from '../shell/feature';
import type { Anniversary } from '../store';
import { useWorkspaceFilter, visibleRecords } from '../workspaces/visibility';
import { useAnniversaryStore } from './anniversaryStore';
import { categoryInfo } from './categories';

export interface CountdownDayMark {
  /** How many labels the day has. */
  count: number;
  /** The countdown days of its first three distinct labels (the dots). */
  shown: Anniversary[];
  /** The first label. */
  label: string;
}

/** The marks of each day of `days` (date keys, ascending, a grid or a week at most 42 days long). */
export function countdownMarksByDate(
  anniversaries: readonly Anniversary[],
  days: readonly string[],
): Map<string, CountdownDayMark> {
  const byDate = new Map<string, CountdownDayMark>();
  const first = days[0];
  const last = days.at(-1);
  if (first === undefined || last === undefined || anniversaries.length === 0) return byDate;
  // The grid may leave out rest days, so the core is asked for the whole span and each shown
  // day picks its own entry.
  const span = dayDiff(last, first);
  if (span === null || span < 0) return byDate;
  const summary = countdownMonthSummary(anniversaries, first, span + 1);
  if (!summary) return byDate;
  for (const day of days) {
    const offset = dayDiff(day, first);
    const entry = offset === null ? undefined : summary[offset];
    if (!entry || entry.count === 0) continue;
    const shown = entry.positions.map((i) => anniversaries[i]).filter((a) => a !== undefined);
    if (shown.length > 0) byDate.set(day, { count: entry.count, shown, label: entry.label });
  }
  return byDate;
}

/** Every label of the day as "{title} · {text}", one a line. */
export function countdownTooltip(anniversaries: readonly Anniversary[], day: string): string {
  const byId = new Map(anniversaries.map((a) => [a.id, a]));
  return (countdownDayLabels(anniversaries, day) ?? [])
    .map(({ id, label }) => `${byId.get(id)?.title ?? ''} · ${label}`)
    .join('\n');
}

interface CountdownCellLineProps {
  mark: CountdownDayMark;
  day: string;
  anniversaries: readonly Anniversary[];
  cell: DayCellView;
}

function WeekLines({ day, anniversaries }: { day: string; anniversaries: readonly Anniversary[] }) {
  const byId = new Map(anniversaries.map((a) => [a.id, a]));
  const pairs = countdownDayLabels(anniversaries, day) ?? [];
  return (
    <ul className="countdown-week">
      {pairs.map(({ id, label }, i) => {
        const a = byId.get(id);
        return a ? (
          <li key={`${id}-${i}`} style={{ color: a.color }}>
            {categoryInfo(a.category).icon} {a.title} {label}
          </li>
        ) : null;
      })}
    </ul>
  );
}

export function CountdownCellLine({ mark, day, anniversaries, cell }: CountdownCellLineProps) {
  // The tooltip is worked out when the cell is pointed at or focused, not for every cell.
  const [tooltip, setTooltip] = useState<string | undefined>(undefined);
  const first = mark.shown[0]!;
  if (cell.view === 'week') return <WeekLines day={day} anniversaries={anniversaries} />;
  const fillTooltip = () => setTooltip(countdownTooltip(anniversaries, day));
  return (
    <span
      className="countdown-cell"
      title={tooltip}
      onPointerEnter={fillTooltip}
      onFocus={fillTooltip}
    >
      {cell.compact && (
        <span className="countdown-cell__dots" aria-hidden="true">
          {mark.shown.map((a) => (
            <span key={a.id} className="countdown-cell__dot" style={{ background: a.color }} />
          ))}
        </span>
      )}
      <span className="countdown-cell__text" style={{ color: first.color }}>
        {categoryInfo(first.category).icon} {first.title} · {mark.label}
        {mark.count > 1 && ` +${mark.count - 1}`}
      </span>
    </span>
  );
}

/**
 * The countdown marks of a grid's days, of the current workspace's countdown days; undefined when
 * there are none. Only that workspace's list goes to the core.
 */
export function useCountdownMarks(days: readonly string[]): DayMarksDraw | undefined {
  const all = useAnniversaryStore((s) => s.anniversaries);
  const visible = useWorkspaceFilter();
  const anniversaries = useMemo(() => visibleRecords(all, visible), [all, visible]);
  const byDate = useMemo(() => countdownMarksByDate(anniversaries, days), [anniversaries, days]);
  return useMemo(() => {
    if (byDate.size === 0) return undefined;
    return (date: string, cell: DayCellView) => {
      const mark = byDate.get(date);
      return mark ? (
        <CountdownCellLine mark={mark} day={date} anniversaries={anniversaries} cell={cell} />
      ) : null;
    };
  }, [byDate, anniversaries]);
}
