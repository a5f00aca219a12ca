// The year view: every month of the anchor's year as weeks of small squares shaded by the number
// of tasks completed that day in the current workspace. It reads all tasks once when opened and
// does not follow later changes to them until it is opened again; a change of workspace counts
// the tasks read again.
import { useMemo } from 'react';
import { gridDays, monthKey, yearCompletions } from '../core';
import { useStoredTasks } from '../tasks/useStoredTasks';
import { visibleTasks } from './visibility';
import { useWorkspaceFilter } from '../workspaces/visibility';
import { WEEKDAYS_MONDAY_FIRST } from './weekdays';

export interface YearViewProps {
  year: number;
  today: string;
  /** A month block was chosen: its first day. */
  onPickMonth: (firstDay: string) => void;
}

export function YearView({ year, today, onPickMonth }: YearViewProps) {
  // A failed read shows empty months.
  const tasks = useStoredTasks();
  const visible = useWorkspaceFilter();
  // Counts and shade levels of every day of the year, from the core's heat levels.
  const counts = useMemo(
    () => (tasks ? yearCompletions(visibleTasks(tasks, visible), year) : null),
    [tasks, visible, year],
  );

  const months = useMemo(
    () =>
      Array.from({ length: 12 }, (_, i) => {
        const key = monthKey(year, i + 1) ?? '';
        // Weeks from the Monday on or before the 1st to the week of the month's last day.
        const days = gridDays(key, 0, [], today);
        let last = days.length;
        while (last > 0 && !days[last - 1]!.startsWith(key)) last -= 1;
        return { month: i + 1, key, days: days.slice(0, last) };
      }),
    [year, today],
  );
  const yearTotal = counts?.total ?? 0;

  return (
    <div className="cal-year" aria-label="年视图" aria-busy={counts === null}>
      <div className="cal-year__heading">
        <h2>{year} 年</h2>
        <span>全年完成 {yearTotal} 项</span>
      </div>
      <div className="cal-year__months">
        {months.map(({ month, key, days }) => (
          <button
            type="button"
            key={key}
            className={`cal-year__month${today.startsWith(key) ? ' cal-year__month--current' : ''}`}
            title={`跳到 ${year} 年 ${month} 月`}
            onClick={() => onPickMonth(`${key}-01`)}
          >
            <span className="cal-year__month-head">
              <span className="cal-year__month-name">{month} 月</span>
              <span className="cal-year__month-total">{counts?.months[month - 1] ?? 0}</span>
            </span>
            <span className="cal-year__weekdays" aria-hidden="true">
              {WEEKDAYS_MONDAY_FIRST.map((w) => (
                <span key={w.dayOfWeek}>{w.short}</span>
              ))}
            </span>
            <span className="cal-year__days">
              {days.map((date) => {
                if (!date.startsWith(key)) return <span key={date} className="cal-year__blank" />;
                const [n, level] = counts?.days[date] ?? [0, 0];
                return (
                  <span
                    key={date}
                    className={`cal-year__day cal-year__day--l${level}${date === today ? ' cal-year__day--today' : ''}`}
                    data-date={date}
                    data-level={level}
                    title={`${date} · 完成 ${n} 项`}
                  />
                );
              })}
            </span>
          </button>
        ))}
      </div>
    </div>
  );
}
