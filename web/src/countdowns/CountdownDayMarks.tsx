// The countdown days of each calendar day: in a month cell's top row the first one as
// "{icon} {title} · {text}" in its colour with "+n" for the others (and, in a compact cell, up to
// three dots instead of the text), with every one in the tooltip; at the head of a week column
// one line each. The labels of a whole grid come from the core in one call.
import { useMemo } from 'react';
import { countdownMonthLabels, dayDiff } from '../core';
import type { DayCellView, DayMarksDraw } from '../shell/feature';
import type { Anniversary } from '../store';
import { useAnniversaryStore } from './anniversaryStore';
import { categoryInfo } from './categories';

export interface CountdownMark {
  anniversary: Anniversary;
  label: string;
}

const MAX_DOTS = 3;

/** The marks of each day of `days` (date keys, ascending, a grid or a week at most 42 days long). */
export function countdownMarksByDate(
  anniversaries: readonly Anniversary[],
  days: readonly string[],
): Map<string, CountdownMark[]> {
  const byDate = new Map<string, CountdownMark[]>();
  const first = days[0];
  const last = days.at(-1);
  if (first === undefined || last === undefined || anniversaries.length === 0) return byDate;
  // The grid may leave out rest days, so the core is asked for the whole span and each shown
  // day picks its own entry.
  const span = dayDiff(last, first);
  if (span === null || span < 0) return byDate;
  const labels = countdownMonthLabels(anniversaries, first, span + 1);
  if (!labels) return byDate;
  const byId = new Map(anniversaries.map((a) => [a.id, a]));
  for (const day of days) {
    const offset = dayDiff(day, first);
    const pairs = offset === null ? undefined : labels[offset];
    const marks: CountdownMark[] = [];
    for (const { id, label } of pairs ?? []) {
      const anniversary = byId.get(id);
      if (anniversary) marks.push({ anniversary, label });
    }
    if (marks.length > 0) byDate.set(day, marks);
  }
  return byDate;
}

export function CountdownCellLine({ marks, cell }: { marks: CountdownMark[]; cell: DayCellView }) {
  const [first, ...rest] = marks;
  if (!first) return null;
  const tooltip = marks.map((m) => `${m.anniversary.title} · ${m.label}`).join('\n');
  if (cell.view === 'week') {
    return (
      <ul className="countdown-week" title={tooltip}>
        {marks.map((m) => (
          <li key={m.anniversary.id} style={{ color: m.anniversary.color }}>
            {categoryInfo(m.anniversary.category).icon} {m.anniversary.title} {m.label}
          </li>
        ))}
      </ul>
    );
  }
  return (
    <span className="countdown-cell" title={tooltip}>
      {cell.compact && (
        <span className="countdown-cell__dots" aria-hidden="true">
          {marks.slice(0, MAX_DOTS).map((m) => (
            <span
              key={m.anniversary.id}
              className="countdown-cell__dot"
              style={{ background: m.anniversary.color }}
            />
          ))}
        </span>
      )}
      <span className="countdown-cell__text" style={{ color: first.anniversary.color }}>
        {categoryInfo(first.anniversary.category).icon} {first.anniversary.title} · {first.label}
        {rest.length > 0 && ` +${rest.length}`}
      </span>
    </span>
  );
}

/** The countdown marks of a grid's days; undefined when there are none. */
export function useCountdownMarks(days: readonly string[]): DayMarksDraw | undefined {
  const anniversaries = useAnniversaryStore((s) => s.anniversaries);
  const byDate = useMemo(() => countdownMarksByDate(anniversaries, days), [anniversaries, days]);
  return useMemo(() => {
    if (byDate.size === 0) return undefined;
    return (date: string, cell: DayCellView) => {
      const marks = byDate.get(date);
      return marks ? <CountdownCellLine marks={marks} cell={cell} /> : null;
    };
  }, [byDate]);
}
