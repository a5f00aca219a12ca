// The quadrant view of the calendar page: every open task of the current workspace in one of the
// four fields of importance and urgency. It reads all tasks and the day once when opened and does
// not follow later changes to them until it is opened again; a change of workspace sorts the
// tasks read again.
import { useMemo, useState } from 'react';
import { quadrants, QUADRANTS, type Quadrant, type QuadrantRow } from '../core';
import type { Task } from '../store';
import { useStoredTasks } from '../tasks/useStoredTasks';
import { useWorkspaceFilter, visibleRecords } from '../workspaces/visibility';
import './taskFilter.css';

const QUADRANT_TEXTS: Record<Quadrant, { title: string; hint: string }> = {
  importantUrgent: { title: '重要且紧急', hint: '今天就做' },
  important: { title: '重要不紧急', hint: '安排时间做' },
  urgent: { title: '紧急不重要', hint: '尽快处理或委托' },
  neither: { title: '不重要不紧急', hint: '碎片时间或放弃' },
};

export interface QuadrantViewProps {
  /** Today's date key; the view keeps the one it was opened with. */
  today: string;
  onOpenDay: (date: string) => void;
}

/** A row's tooltip: the date key, the time when set, and the content. */
export function quadrantRowTitle(task: Task): string {
  return [task.date, task.time, task.content].filter((part) => part !== '').join(' ');
}

export function QuadrantView({ today, onOpenDay }: QuadrantViewProps) {
  const [openedOn] = useState(today);
  // A failed read shows empty quadrants.
  const tasks = useStoredTasks();
  const visible = useWorkspaceFilter();
  const lists = useMemo(
    () => (tasks ? quadrants(visibleRecords(tasks, visible), openedOn) : null),
    [tasks, visible, openedOn],
  );

  return (
    <div className="tf-quadrants" role="region" aria-label="四象限" aria-busy={lists === null}>
      {QUADRANTS.map((q) => (
        <QuadrantBox key={q} quadrant={q} rows={lists?.[q] ?? null} onOpenDay={onOpenDay} />
      ))}
    </div>
  );
}

function QuadrantBox({
  quadrant,
  rows,
  onOpenDay,
}: {
  quadrant: Quadrant;
  /** Null while the tasks are being read. */
  rows: readonly QuadrantRow<Task>[] | null;
  onOpenDay: (date: string) => void;
}) {
  const { title, hint } = QUADRANT_TEXTS[quadrant];
  return (
    <section className={`tf-quadrant tf-quadrant--${quadrant}`} aria-label={title}>
      <header className="tf-quadrant__head">
        <span className="tf-quadrant__dot" aria-hidden="true" />
        <h3 className="tf-quadrant__title">{title}</h3>
        <span className="tf-quadrant__count">{rows?.length ?? ''}</span>
        <span className="tf-quadrant__hint">{hint}</span>
      </header>
      {rows !== null && rows.length === 0 ? (
        <p className="tf-quadrant__empty">— 空 —</p>
      ) : (
        <ul className="tf-quadrant__list">
          {(rows ?? []).map(({ task, overdue }) => (
            <li key={task.id}>
              <button
                type="button"
                className="tf-row"
                title={quadrantRowTitle(task)}
                data-task-id={task.id}
                onClick={() => onOpenDay(task.date)}
              >
                <span className={`tf-dot tf-dot--${task.priority || 'none'}`} aria-hidden="true" />
                <span className={`tf-row__date${overdue ? ' tf-row__date--overdue' : ''}`}>
                  {task.date.slice(-5)}
                </span>
                {task.time && <span className="tf-row__time">{task.time}</span>}
                <span className="tf-row__content">{task.content}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
