// The pieces every search screen shows: the field, the status line under it, and the three result
// sections (or, while the query is blank, the card that says what can be searched). The rows are
// for reading only.
import { useId, type ReactNode, type RefObject } from 'react';
import { CloseIcon } from '../shell/ui';
import type { Anniversary, Reminder, Task } from '../store';
import { AlertIcon, CountdownDayIcon, ReminderIcon, SearchIcon, TaskIcon } from './icons';
import { SEARCH_QUERY_MAX, type SearchResult, type SearchState } from './searchState';

/** Tags shown after a task's content. */
const ROW_TAGS = 3;

const isBlank = (query: string) => query.trim() === '';

export interface SearchFieldProps {
  value: string;
  onChange: (value: string) => void;
  inputRef?: RefObject<HTMLInputElement | null>;
  /** Focus the field when it appears (the page; dialogs focus it themselves). */
  autoFocus?: boolean;
}

export function SearchField({ value, onChange, inputRef, autoFocus }: SearchFieldProps) {
  return (
    <div className="search-field">
      <SearchIcon />
      <input
        ref={inputRef}
        type="text"
        className="search-field__input"
        placeholder="输入关键词搜索…"
        aria-label="搜索关键词"
        maxLength={SEARCH_QUERY_MAX}
        value={value}
        autoFocus={autoFocus}
        onChange={(e) => onChange(e.target.value)}
      />
      {!isBlank(value) && (
        <button
          type="button"
          className="ui-icon-button search-field__clear"
          aria-label="清除"
          onClick={() => {
            onChange('');
            inputRef?.current?.focus();
          }}
        >
          <CloseIcon />
        </button>
      )}
    </div>
  );
}

export function resultCount(result: SearchResult): number {
  return result.tasks.length + result.reminders.length + result.anniversaries.length;
}

export function SearchStatus({ query, state }: { query: string; state: SearchState }) {
  if (state.loading) {
    return (
      <p className="search-status" role="status">
        <span className="search-spinner" aria-hidden="true" />
        搜索中…
      </p>
    );
  }
  if (state.error) {
    return (
      <p className="search-status search-status--error" role="alert">
        <AlertIcon />
        {state.error}
      </p>
    );
  }
  if (isBlank(query)) return null;
  return (
    <p className="search-status" role="status">
      找到 {resultCount(state.result)} 条结果
    </p>
  );
}

/** The local date and time in the Chinese locale's default form; blank for a missing time. */
export function triggerText(triggerAt: number): string {
  return Number.isFinite(triggerAt) ? new Date(triggerAt).toLocaleString('zh-CN') : '';
}

export function taskDetail(task: Task): string {
  return task.completed === true ? `${task.date} · 已完成` : task.date;
}

interface SectionProps<T> {
  title: string;
  icon: ReactNode;
  empty: string;
  items: readonly T[];
  row: (item: T) => { title: ReactNode; detail: string };
}

function ResultSection<T extends { id: string }>({
  title,
  icon,
  empty,
  items,
  row,
}: SectionProps<T>) {
  const titleId = useId();
  return (
    <section className="search-section" aria-labelledby={titleId}>
      <h3 className="search-section__heading">
        {icon}
        <span id={titleId}>{title}</span>
        {items.length > 0 && <span className="search-section__count">{items.length}</span>}
      </h3>
      {items.length === 0 ? (
        <p className="search-section__empty">{empty}</p>
      ) : (
        <ul className="search-rows">
          {items.map((item, i) => {
            const shown = row(item);
            return (
              // The service's ids are not trusted to be unique within a list.
              <li key={`${item.id}:${i}`} className="search-row">
                <span className="search-row__title">{shown.title}</span>
                <span className="search-row__detail">{shown.detail}</span>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

const taskRow = (task: Task) => ({
  title: (
    <>
      {task.content}
      {task.tags.slice(0, ROW_TAGS).map((tag, i) => (
        <span key={i} className="search-row__tag">
          #{tag}
        </span>
      ))}
    </>
  ),
  detail: taskDetail(task),
});

const reminderRow = (reminder: Reminder) => ({
  title: reminder.content,
  detail: triggerText(reminder.trigger_at),
});

const anniversaryRow = (anniversary: Anniversary) => ({
  title: anniversary.title,
  detail: anniversary.target_date,
});

export function SearchResults({ result }: { result: SearchResult }) {
  return (
    <div className="search-results">
      <ResultSection
        title="任务"
        icon={<TaskIcon />}
        empty="没有匹配的任务"
        items={result.tasks}
        row={taskRow}
      />
      <ResultSection
        title="提醒"
        icon={<ReminderIcon />}
        empty="没有匹配的提醒"
        items={result.reminders}
        row={reminderRow}
      />
      <ResultSection
        title="倒数日"
        icon={<CountdownDayIcon />}
        empty="没有匹配的倒数日"
        items={result.anniversaries}
        row={anniversaryRow}
      />
    </div>
  );
}

export function SearchEmpty() {
  return (
    <div className="search-empty">
      <SearchIcon />
      <p className="search-empty__title">输入关键词开始搜索</p>
      <p className="search-empty__hint">支持任务内容、提醒与倒数日标题</p>
    </div>
  );
}

/** The status line and what is under it, for the query and state of one field. */
export function SearchOutcome({ query, state }: { query: string; state: SearchState }) {
  return (
    <>
      <SearchStatus query={query} state={state} />
      {isBlank(query) ? <SearchEmpty /> : <SearchResults result={state.result} />}
    </>
  );
}
