// The filter bar under the calendar header, and the icon of the header entry "智能过滤" that shows
// and hides it. The bar stands while it is open or a filter is active, so an active filter never
// works out of sight; the page shows it on the wide layout only, like the header entries.
import { useMemo } from 'react';
import { tagCounts, type FilterCompletion, type FilterPriority } from '../core';
import { Icon } from '../shell/ui';
import { useTaskStore } from '../tasks/taskStore';
import { useFilterActive, useTaskFilter } from './taskFilterStore';
import './taskFilter.css';

/** The bar offers the most used tags only. */
export const BAR_TAGS = 12;

const PRIORITY_CHIPS: readonly { priority: FilterPriority; label: string }[] = [
  { priority: 'high', label: '高' },
  { priority: 'medium', label: '中' },
  { priority: 'low', label: '低' },
];

const COMPLETION_LABELS: Record<FilterCompletion, string> = {
  '': '全部状态',
  done: '仅已完成',
  undone: '仅未完成',
};

const chipClass = (on: boolean) => `tf-chip${on ? ' tf-chip--on' : ''}`;

export function FilterBar() {
  const open = useTaskFilter((s) => s.open);
  const active = useFilterActive();
  if (!open && !active) return null;
  return <FilterBarBody active={active} />;
}

/** The bar itself; it follows the task store only while it is shown. */
function FilterBarBody({ active }: { active: boolean }) {
  const tasksByDate = useTaskStore((s) => s.tasksByDate);
  // Every task in the store, whatever its workspace: a tag stays selectable wherever it is used.
  const counts = useMemo(
    () => tagCounts(Object.values(tasksByDate).flat()).slice(0, BAR_TAGS),
    [tasksByDate],
  );
  const tags = useTaskFilter((s) => s.tags);
  const priorities = useTaskFilter((s) => s.priorities);
  const completion = useTaskFilter((s) => s.completion);
  const { toggleTag, togglePriority, cycleCompletion, clear } = useTaskFilter.getState();

  return (
    <div className="tf-bar" role="toolbar" aria-label="任务过滤">
      <span className="tf-bar__caption">过滤</span>
      {counts.length === 0 ? (
        <span className="tf-bar__empty">暂无标签（在任务里 # 打标后这里可筛选）</span>
      ) : (
        counts.map(({ tag, count }) => (
          <button
            type="button"
            key={tag}
            className={`${chipClass(tags.includes(tag))} tf-chip--tag`}
            title={`${count} 个任务`}
            aria-pressed={tags.includes(tag)}
            onClick={() => toggleTag(tag)}
          >
            #{tag}
            <span className="tf-chip__count">{count}</span>
          </button>
        ))
      )}
      <span className="tf-bar__gap" aria-hidden="true" />
      {PRIORITY_CHIPS.map(({ priority, label }) => (
        <button
          type="button"
          key={priority}
          className={chipClass(priorities.includes(priority))}
          aria-pressed={priorities.includes(priority)}
          onClick={() => togglePriority(priority)}
        >
          <span className={`tf-dot tf-dot--${priority}`} aria-hidden="true" />
          {label}
        </button>
      ))}
      <span className="tf-bar__gap" aria-hidden="true" />
      <button
        type="button"
        className={`${chipClass(completion !== '')} tf-chip--completion`}
        aria-pressed={completion !== ''}
        onClick={cycleCompletion}
      >
        {COMPLETION_LABELS[completion]}
      </button>
      {active && (
        <button type="button" className="tf-clear" onClick={clear}>
          清空过滤
        </button>
      )}
    </div>
  );
}

const FunnelIcon = () => (
  <Icon>
    <path d="M4 5h16l-6 7.5V19l-4-2v-4.5z" />
  </Icon>
);

/**
 * The icon of the header entry "智能过滤" (the entry shows and hides the bar). The entry is a plain
 * header button of the shell, so the icon carries the highlight while a filter is active and the
 * stylesheet fills the button around it.
 */
export function FilterToggleIcon() {
  const active = useFilterActive();
  return (
    <span
      className={`tf-toggle-mark${active ? ' tf-toggle-mark--active' : ''}`}
      data-active={active}
    >
      <FunnelIcon />
    </span>
  );
}

/** Shows the bar, or hides it (an active filter keeps it shown). */
export function toggleFilterBar(): void {
  const { open, setOpen } = useTaskFilter.getState();
  setOpen(!open);
}
