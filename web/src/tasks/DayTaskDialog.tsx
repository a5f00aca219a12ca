// The task dialog of one day: the day's tasks with selection for batch completing and deleting,
// in-place editing of one task at a time, and the add line whose options (rule, count, priority,
// time, tags, reminder) are kept from one task to the next so a run of similar tasks needs no
// re-entry. Every change goes through the task store.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { recurrenceLabel, repeatText, sortTasks, splitDateKey, takeHashTags } from '../core';
import { RulePicker } from '../calendar/RulePicker';
import { useDisplaySettings } from '../shell/settings';
import { Panel, useLayout } from '../shell/ui';
import { useUiPanels } from '../shell/uiPanels';
import type { Subtask, Task, TaskPriority } from '../store';
import { serviceErrorText } from '../sync/serviceClient';
import { useReminderStore } from '../modules/reminders/reminderStore';
import { SubtaskEditor } from './SubtaskEditor';
import { MAX_TAGS, TagEditor } from './TagEditor';
import { useTaskStore, type TaskPatch } from './taskStore';
import { useWorkspaceFilter, visibleRecords } from '../workspaces/visibility';
import { useSmartRecognition } from './useSmartInput';
import './dayTaskDialog.css';

export const MAX_CONTENT_LENGTH = 500;
/** The bottom sheet closes when dragged down further than this. */
const SHEET_DRAG_CLOSE_PX = 80;

const PRIORITIES: readonly { value: TaskPriority; label: string }[] = [
  { value: '', label: '无' },
  { value: 'high', label: '高' },
  { value: 'medium', label: '中' },
  { value: 'low', label: '低' },
];

/** Creates a reminder for a newly added task; `triggerAt` is local time in epoch milliseconds. */
export type CreateReminder = (content: string, triggerAt: number) => Promise<unknown>;

/** A one-off reminder in the reminder store with the task's text, ringing at the task's time. */
export const createTaskReminder: CreateReminder = (content, triggerAt) =>
  useReminderStore.getState().create({ content, trigger_at: triggerAt });

export interface DayTaskDialogProps {
  /** The day's date key; fixed while the dialog is open. */
  date: string;
  onClose: () => void;
  /** How "同时创建提醒" creates the reminder (the reminder store unless given); null: no option. */
  createReminder?: CreateReminder | null;
  /** The current day for smart input; today's date key unless given. */
  today?: () => string;
}

/** How long the notice with "撤销" after a delete stays. */
export const UNDO_NOTICE_MS = 10_000;

/** "12月18日", with the year in front when it is not the year of `from`. */
export function shortDayText(date: string, from: string): string {
  const day = splitDateKey(date);
  if (!day) return date;
  const text = `${day.month}月${day.day}日`;
  return day.year === splitDateKey(from)?.year ? text : `${day.year}年${text}`;
}

/**
 * A line's "#tag" words as tags of the new task, as far as there is room beside the tags chosen
 * for every new task. A line that is nothing but tags stays the task's text.
 */
function lineWithTags(text: string, tags: readonly string[]): { content: string; tags: string[] } {
  const taken = takeHashTags(text, Math.max(0, MAX_TAGS - tags.length));
  if (!taken || taken.tags.length === 0 || taken.text === '')
    return { content: text, tags: [...tags] };
  return { content: taken.text, tags: [...new Set([...tags, ...taken.tags])] };
}

/** The fields of the add line that a recognition fills in, as the user had set them. */
interface ChosenFields {
  time: string;
  withReminder: boolean;
  rule: string;
  countText: string;
}

type Notice = { kind: 'added'; date: string } | { kind: 'deleted'; tasks: Task[] };

/** A date key and "HH:MM" as local epoch milliseconds, seconds 0. */
function localTime(date: string, time: string): number {
  const day = splitDateKey(date);
  const [h, mi] = time.split(':').map(Number);
  if (!day) return Number.NaN;
  return new Date(day.year, day.month - 1, day.day, h!, mi!, 0, 0).getTime();
}

function sameSubtasks(a: readonly Subtask[], b: readonly Subtask[]): boolean {
  return a.length === b.length && a.every((s, i) => s.text === b[i]!.text && s.done === b[i]!.done);
}

function sameTags(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((t, i) => t === b[i]);
}

/** "每天 · 剩 3 次", "每周 · 无限", "重复 · 已结束". */
export function ruleBadge(task: Pick<Task, 'recurrence' | 'count' | 'finished'>): string {
  return repeatText(task);
}

function PriorityChoices({
  value,
  onChange,
}: {
  value: TaskPriority;
  onChange: (p: TaskPriority) => void;
}) {
  return (
    <div className="task-priorities" role="radiogroup" aria-label="优先级">
      {PRIORITIES.map((p) => (
        <button
          key={p.label}
          type="button"
          role="radio"
          aria-checked={value === p.value}
          className={`task-priority${value === p.value ? ' task-priority--on' : ''}`}
          onClick={() => onChange(p.value)}
        >
          <span className={`task-dot task-dot--${p.value || 'none'}`} aria-hidden="true" />
          {p.label}
        </button>
      ))}
    </div>
  );
}

function TimeField({ value, onChange }: { value: string; onChange: (time: string) => void }) {
  return (
    <input
      type="time"
      className="task-input task-time"
      aria-label="任务时间（空为全天）"
      value={value}
      onChange={(e) => onChange(e.target.value)}
    />
  );
}

interface Draft {
  content: string;
  priority: TaskPriority;
  time: string;
  subtasks: Subtask[];
  tags: string[];
}

function TaskEditor({
  task,
  onDone,
  onError,
}: {
  task: Task;
  onDone: () => void;
  onError: (message: string) => void;
}) {
  const [draft, setDraft] = useState<Draft>(() => ({
    content: task.content,
    priority: task.priority,
    time: task.time,
    subtasks: task.subtasks.map((s) => ({ ...s })),
    tags: [...task.tags],
  }));
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  const contentRef = useRef<HTMLInputElement>(null);
  useEffect(() => contentRef.current?.focus(), []);

  const change = (patch: Partial<Draft>) => setDraft((d) => ({ ...d, ...patch }));

  const save = async () => {
    const content = draft.content.trim();
    if (content === '' || savingRef.current) return;
    const subtasksChanged = !sameSubtasks(draft.subtasks, task.subtasks);
    const tagsChanged = !sameTags(draft.tags, task.tags);
    if (
      content === task.content &&
      draft.priority === task.priority &&
      draft.time === task.time &&
      !subtasksChanged &&
      !tagsChanged
    ) {
      onDone();
      return;
    }
    const patch: TaskPatch = { content, priority: draft.priority, time: draft.time };
    if (subtasksChanged) patch.subtasks = draft.subtasks;
    if (tagsChanged) patch.tags = draft.tags;
    savingRef.current = true;
    setSaving(true);
    try {
      await useTaskStore.getState().updateTask(task, patch);
      onDone();
    } catch (e) {
      onError(serviceErrorText(e));
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  return (
    <div className="task-editor" onClick={(e) => e.stopPropagation()}>
      <input
        ref={contentRef}
        className="task-input"
        aria-label="修改任务内容"
        maxLength={MAX_CONTENT_LENGTH}
        value={draft.content}
        onChange={(e) => change({ content: e.target.value })}
        onKeyDown={(e) => {
          if (e.nativeEvent.isComposing) return;
          if (e.key === 'Enter') {
            e.preventDefault();
            void save();
          } else if (e.key === 'Escape') {
            // Cancels the edit only; the dialog stays open.
            e.preventDefault();
            onDone();
          }
        }}
      />
      <div className="task-options">
        <PriorityChoices value={draft.priority} onChange={(priority) => change({ priority })} />
        <TimeField value={draft.time} onChange={(time) => change({ time })} />
      </div>
      <SubtaskEditor subtasks={draft.subtasks} onChange={(subtasks) => change({ subtasks })} />
      <TagEditor tags={draft.tags} onChange={(tags) => change({ tags })} />
      <div className="task-editor__buttons">
        <button type="button" className="ui-button" onClick={onDone}>
          取消
        </button>
        <button
          type="button"
          className="ui-button ui-button--primary"
          disabled={draft.content.trim() === '' || saving}
          onClick={() => void save()}
        >
          保存
        </button>
      </div>
    </div>
  );
}

function TaskRow({
  task,
  selected,
  onToggle,
  onEdit,
}: {
  task: Task;
  selected: boolean;
  onToggle: () => void;
  onEdit: () => void;
}) {
  const done = task.subtasks.filter((s) => s.done).length;
  return (
    <li
      className={`task-row${selected ? ' task-row--selected' : ''}`}
      aria-selected={selected}
      role="option"
      onClick={onToggle}
    >
      <span className="task-row__check" aria-hidden="true">
        {selected ? '✓' : ''}
      </span>
      <span className={`task-dot task-dot--${task.priority || 'none'}`} aria-hidden="true" />
      {task.time && <span className="task-row__time">{task.time}</span>}
      <span className={`task-row__content${task.completed ? ' task-done' : ''}`}>
        {task.content}
      </span>
      {task.tags.slice(0, 2).map((tag) => (
        <span key={tag} className="task-row__tag">
          #{tag}
        </span>
      ))}
      {task.tags.length > 2 && <span className="task-row__tag">+{task.tags.length - 2}</span>}
      {task.recurrence && <span className="task-badge">{ruleBadge(task)}</span>}
      {task.subtasks.length > 0 && (
        <span className="task-badge" title={`子任务 ${done}/${task.subtasks.length}`}>
          ✓{done}/{task.subtasks.length}
        </span>
      )}
      {task.completed && <span className="task-badge task-badge--done">已完成</span>}
      <button
        type="button"
        className="task-row__edit"
        title="修改任务"
        aria-label="修改任务"
        onClick={(e) => {
          e.stopPropagation();
          onEdit();
        }}
      >
        ✎
      </button>
    </li>
  );
}

export function DayTaskDialog({
  date,
  onClose,
  createReminder = createTaskReminder,
  today,
}: DayTaskDialogProps) {
  const storedList = useTaskStore((s) => s.tasksByDate[date]);
  const visible = useWorkspaceFilter();
  const dayList = useMemo(
    () => (storedList ? visibleRecords(storedList, visible) : undefined),
    [storedList, visible],
  );
  const smartParse = useDisplaySettings((s) => s.settings.smartParse);
  const wide = useLayout() === 'wide';
  const inputRef = useRef<HTMLInputElement>(null);

  const [input, setInput] = useState('');
  const [rule, setRule] = useState('');
  const [countText, setCountText] = useState('');
  const [priority, setPriority] = useState<TaskPriority>('');
  const [time, setTime] = useState('');
  const [withReminder, setWithReminder] = useState(false);
  const [tags, setTags] = useState<string[]>([]);
  const [selection, setSelection] = useState<ReadonlySet<string>>(new Set());
  const [editing, setEditing] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const [batchBusy, setBatchBusy] = useState(false);
  const busy = useRef({ adding: false, batch: false });
  const [error, setError] = useState('');
  const [retry, setRetry] = useState<{ content: string; triggerAt: number } | null>(null);
  const [notice, setNotice] = useState<Notice | null>(null);

  const restoreChosen = (chosen: ChosenFields) => {
    setTime(chosen.time);
    setWithReminder(chosen.withReminder);
    setRule(chosen.rule);
    setCountText(chosen.countText);
  };
  const smart = useSmartRecognition<ChosenFields>({
    text: input,
    setText: setInput,
    enabled: smartParse,
    today,
    capture: () => ({ time, withReminder, rule, countText }),
    apply: (result, before) => {
      if (result.time && result.time !== before?.time) {
        setTime(result.time);
        setWithReminder(true);
      }
      if (result.rule && result.rule !== before?.rule) {
        setRule(result.rule);
        setCountText('');
      }
    },
    restore: restoreChosen,
  });

  // The delete notice goes after a while; the added-elsewhere one stays until the next add.
  useEffect(() => {
    if (notice?.kind !== 'deleted') return;
    const timer = setTimeout(() => setNotice(null), UNDO_NOTICE_MS);
    return () => clearTimeout(timer);
  }, [notice]);

  const tasks = sortTasks(dayList ?? []);
  const selected = tasks.filter((t) => selection.has(t.id));
  const allSelected = tasks.length > 0 && selected.length === tasks.length;
  const allCompleted = selected.length > 0 && selected.every((t) => t.completed);

  // Tasks that leave the day (deleted, moved, merged from elsewhere) leave the selection and the
  // editor too; adjusted while rendering, as soon as the day's list changes.
  const [seenList, setSeenList] = useState(dayList);
  if (seenList !== dayList) {
    setSeenList(dayList);
    const ids = new Set((dayList ?? []).map((t) => t.id));
    if ([...selection].some((id) => !ids.has(id))) {
      setSelection(new Set([...selection].filter((id) => ids.has(id))));
    }
    if (editing !== null && !ids.has(editing)) setEditing(null);
  }

  const toggle = (id: string) =>
    setSelection((s) => {
      const next = new Set(s);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  const makeReminder = async (content: string, triggerAt: number) => {
    if (!createReminder) return;
    try {
      await createReminder(content, triggerAt);
      setRetry(null);
    } catch {
      setRetry({ content, triggerAt });
      setError('任务已添加，但提醒创建失败');
    }
  };

  const add = async () => {
    const text = input.trim();
    if (text === '' || busy.current.adding) return;
    busy.current.adding = true;
    setAdding(true);
    setError('');
    const recognition = smart.recognition;
    const day = recognition?.result.date ?? date;
    const count = countText === '' ? null : Number(countText);
    const line = lineWithTags(text, tags);
    try {
      await useTaskStore.getState().createTask(day, line.content, {
        recurrence: rule,
        count: rule ? count : null,
        priority,
        time,
        tags: line.tags,
      });
      setInput('');
      smart.clear();
      setNotice(day === date ? null : { kind: 'added', date: day });
      // What the text said belongs to this task alone: a recognised time or repeat the user left
      // as it was goes back to what the user had chosen for every task.
      if (recognition) {
        const { result, previous } = recognition;
        if (result.time && time === result.time) {
          setTime(previous.time);
          setWithReminder(previous.withReminder);
        }
        if (result.rule && rule === result.rule) {
          setRule(previous.rule);
          setCountText(previous.countText);
        }
      }
      if (time && withReminder && createReminder) {
        await makeReminder(line.content, localTime(day, time));
      }
    } catch (e) {
      setError(serviceErrorText(e));
    } finally {
      busy.current.adding = false;
      setAdding(false);
      inputRef.current?.focus();
    }
  };

  const runBatch = async (action: () => Promise<unknown>) => {
    if (busy.current.batch || selected.length === 0) return;
    busy.current.batch = true;
    setBatchBusy(true);
    setError('');
    try {
      await action();
      setSelection(new Set());
    } catch (e) {
      setError(serviceErrorText(e));
    } finally {
      busy.current.batch = false;
      setBatchBusy(false);
    }
  };

  const undoDelete = async (deleted: Task[]) => {
    setNotice(null);
    setError('');
    try {
      await useTaskStore.getState().restoreMany(deleted);
    } catch (e) {
      setError(serviceErrorText(e));
    }
  };

  const batchButtons: ReactNode = selected.length > 0 && (
    <div className={`task-batch${wide ? ' task-batch--wide' : ''}`}>
      <button
        type="button"
        className="ui-button ui-button--primary"
        disabled={batchBusy}
        onClick={() =>
          void runBatch(() => useTaskStore.getState().completeMany(selected, !allCompleted))
        }
      >
        {allCompleted ? '未完成' : '完成'}（{selected.length}）
      </button>
      <button
        type="button"
        className="ui-button ui-button--danger"
        disabled={batchBusy}
        onClick={() =>
          void runBatch(async () => {
            const deleted = await useTaskStore.getState().deleteMany(selected);
            setNotice({ kind: 'deleted', tasks: deleted });
          })
        }
      >
        删除（{selected.length}）
      </button>
    </div>
  );

  return (
    <Panel
      title={`${date} 的任务`}
      onClose={onClose}
      size="lg"
      initialFocus={inputRef}
      className="day-dialog"
      actions={wide ? batchButtons : null}
      dragCloseDistance={SHEET_DRAG_CLOSE_PX}
    >
      {!wide && batchButtons}
      {tasks.length > 0 && (
        <div className="task-select-bar">
          <button
            type="button"
            className="task-link"
            onClick={() => setSelection(allSelected ? new Set() : new Set(tasks.map((t) => t.id)))}
          >
            {allSelected ? '取消全选' : '全选'}
          </button>
          {selected.length > 0 && <span>已选 {selected.length} 项</span>}
        </div>
      )}
      {tasks.length === 0 ? (
        <p className="task-empty">还没有任务，在下面添加一条吧</p>
      ) : (
        <ul className="task-list" role="listbox" aria-label="当天任务" aria-multiselectable="true">
          {tasks.map((task) =>
            editing === task.id ? (
              <li key={task.id} className="task-row task-row--editing">
                <TaskEditor task={task} onDone={() => setEditing(null)} onError={setError} />
              </li>
            ) : (
              <TaskRow
                key={task.id}
                task={task}
                selected={selection.has(task.id)}
                onToggle={() => toggle(task.id)}
                onEdit={() => {
                  setError('');
                  setEditing(task.id);
                }}
              />
            ),
          )}
        </ul>
      )}
      {error && (
        <p className="task-error" role="alert">
          {error}
        </p>
      )}
      {retry && (
        <button
          type="button"
          className="ui-button"
          onClick={() => void makeReminder(retry.content, retry.triggerAt)}
        >
          补建提醒（{retry.content}）
        </button>
      )}
      <div className="task-add">
        <input
          ref={inputRef}
          className="task-input task-add__input"
          placeholder="输入任务，回车添加"
          aria-label="新任务"
          maxLength={MAX_CONTENT_LENGTH}
          value={input}
          onChange={(e) => setInput(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
              e.preventDefault();
              void add();
            }
          }}
        />
        <button
          type="button"
          className="ui-button ui-button--primary"
          disabled={input.trim() === '' || adding}
          onClick={() => void add()}
        >
          添加
        </button>
      </div>
      {smart.recognition && (
        <div className="task-recognition">
          <span className="task-recognition__chip">
            {[
              smart.recognition.result.date,
              smart.recognition.result.time,
              smart.recognition.result.rule && recurrenceLabel(smart.recognition.result.rule),
            ]
              .filter(Boolean)
              .join(' ')}
          </span>
          <button
            type="button"
            className="task-link"
            title="撤销识别，恢复原文"
            aria-label="撤销智能识别"
            onClick={() => {
              smart.undo();
              inputRef.current?.focus();
            }}
          >
            撤销
          </button>
        </div>
      )}
      {notice && (
        <div className="task-notice" role="status">
          {notice.kind === 'added' ? (
            <>
              <span>已添加到 {shortDayText(notice.date, date)}</span>
              <button
                type="button"
                className="task-link"
                onClick={() => useUiPanels.getState().setCmdTaskDate(notice.date)}
              >
                查看
              </button>
            </>
          ) : (
            <>
              <span>已删除 {notice.tasks.length} 项</span>
              <button
                type="button"
                className="task-link"
                aria-label="撤销删除"
                onClick={() => void undoDelete(notice.tasks)}
              >
                撤销
              </button>
            </>
          )}
        </div>
      )}
      <div className="task-options">
        <RulePicker
          value={rule}
          anchor={date}
          onChange={(r) => {
            setRule(r);
            if (!r) setCountText('');
          }}
        />
        {rule && (
          <input
            type="number"
            min={1}
            step={1}
            className="task-input task-count"
            placeholder="次数（空=无限）"
            aria-label="重复次数"
            value={countText}
            // Only whole numbers from 1 up: anything else reads as "unlimited".
            onChange={(e) => {
              const n = Math.floor(Number(e.target.value));
              setCountText(e.target.value !== '' && Number.isFinite(n) && n >= 1 ? String(n) : '');
            }}
          />
        )}
      </div>
      <div className="task-options">
        <PriorityChoices value={priority} onChange={setPriority} />
        <TimeField
          value={time}
          onChange={(t) => {
            setTime(t);
            if (!t) setWithReminder(false);
          }}
        />
        {time && createReminder && (
          <label className="task-check">
            <input
              type="checkbox"
              checked={withReminder}
              onChange={(e) => setWithReminder(e.target.checked)}
            />
            同时创建提醒
          </label>
        )}
      </div>
      <TagEditor tags={tags} onChange={setTags} />
      <button
        type="button"
        className="task-link task-review-link"
        onClick={() => useUiPanels.getState().openReview()}
      >
        按遗忘曲线生成复习计划 →
      </button>
    </Panel>
  );
}
