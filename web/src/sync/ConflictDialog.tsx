// "同步冲突": the records both this device and another one changed, one card each, until the user
// has chosen a side for every one. The service's version is already applied, so the dialog
// cannot be dismissed without a choice but nothing is lost while it waits.
import { useState } from 'react';
import type { SyncKind } from '../store';
import { Panel } from '../shell/ui';
import { useConflictStore, type ConflictChoice, type ConflictEntry } from './conflictStore';
import { serviceErrorText } from './serviceClient';
import './conflictDialog.css';

const KIND_LABELS: Readonly<Record<SyncKind, string>> = {
  task: '任务',
  anniversary: '纪念日',
  reminder: '提醒',
  note: '笔记',
  class: '课程',
  habit: '习惯',
  focus: '专注记录',
};

const FIELD_LABELS: Readonly<Record<string, string>> = {
  date: '日期',
  content: '内容',
  completed: '完成',
  sort_order: '排序',
  priority: '优先级',
  time: '时间',
  title: '标题',
  target_date: '目标日期',
  rules: '规则',
  color: '颜色',
  trigger_at: '提醒时间',
  '(删除)': '删除',
  weekly_target: '每周目标',
  pinned: '置顶',
  name: '名称',
  weekday: '星期',
  period: '节次',
  start_time: '开始时间',
  end_time: '结束时间',
  location: '地点',
  teacher: '教师',
  week_pattern: '单双周',
  sub_account_id: '子工作空间',
  icon: '图标',
  schedule: '打卡节奏',
  archived: '归档',
};

const EMPTY = '—';

/** The label of a conflicting field; fields without one show their own name. */
export function fieldLabel(field: string): string {
  return Object.hasOwn(FIELD_LABELS, field) ? FIELD_LABELS[field]! : field;
}

function isEmpty(value: unknown): boolean {
  return (
    value === null ||
    value === undefined ||
    value === '' ||
    (Array.isArray(value) && value.length === 0)
  );
}

/** How a field's value, or one element of a list value, reads in the "我的" and "服务器" columns. */
export function conflictValueText(value: unknown): string {
  if (isEmpty(value)) return EMPTY;
  if (typeof value === 'boolean') return value ? '是' : '否';
  if (typeof value === 'string') return value;
  // Whole numbers in plain digits even where String() would switch to an exponent.
  if (typeof value === 'number') {
    return Number.isInteger(value) ? BigInt(value).toString() : String(value);
  }
  if (Array.isArray(value)) return value.map(conflictValueText).join(', ');
  if (typeof value === 'object') {
    // How a record element reads is our choice: a subtask ({text, done}) reads as its text, with
    // " ✓" when it is done, so the columns look like the subtask list itself and a conflict on
    // only the ticks stays visible. Records without a text show their fields as JSON.
    const fields = value as Record<string, unknown>;
    if (typeof fields.text === 'string')
      return fields.done === true ? `${fields.text} ✓` : fields.text;
    return JSON.stringify(value);
  }
  return String(value);
}

interface Running {
  entry: ConflictEntry;
  choice: ConflictChoice;
  /** Where the card stood, so it stays in place while its entry is out of the list. */
  at: number;
}

interface Failure {
  entry: ConflictEntry;
  text: string;
}

/**
 * The store drops an entry as soon as its resolution starts; its card stays in view, in its
 * place, until the resolution ends, so the user sees it run and, on failure, why.
 */
function cardsOf(list: readonly ConflictEntry[], running: ReadonlyMap<string, Running>) {
  const cards = [...list];
  const shown = new Set(list.map((e) => e.id));
  const away = [...running.values()].filter((r) => !shown.has(r.entry.id));
  for (const r of away.sort((a, b) => a.at - b.at)) {
    cards.splice(Math.min(r.at, cards.length), 0, r.entry);
  }
  return cards;
}

function withEntry<V>(map: ReadonlyMap<string, V>, id: string, value: V): Map<string, V> {
  return new Map(map).set(id, value);
}

function withoutEntry<V>(map: ReadonlyMap<string, V>, id: string): Map<string, V> {
  const next = new Map(map);
  next.delete(id);
  return next;
}

export function ConflictDialog() {
  const list = useConflictStore((s) => s.list);
  const [running, setRunning] = useState<ReadonlyMap<string, Running>>(new Map());
  const [failures, setFailures] = useState<ReadonlyMap<string, Failure>>(new Map());
  const cards = cardsOf(list, running);
  if (cards.length === 0) return null;

  const choose = async (entry: ConflictEntry, choice: ConflictChoice) => {
    setFailures((m) => withoutEntry(m, entry.id));
    setRunning((m) => withEntry(m, entry.id, { entry, choice, at: cards.indexOf(entry) }));
    try {
      await useConflictStore.getState().resolve(entry.id, choice);
    } catch (error) {
      setFailures((m) => withEntry(m, entry.id, { entry, text: serviceErrorText(error) }));
    } finally {
      setRunning((m) => withoutEntry(m, entry.id));
    }
  };

  return (
    <Panel
      title={`同步冲突（${cards.length}）`}
      onClose={() => {}}
      dismissible={false}
      size="lg"
      className="conflicts"
      footer={
        <p className="conflicts__footer">
          「用我的」会把你的版本重新同步到服务器并覆盖；「保留」则采用服务器版本。
        </p>
      }
    >
      <p className="conflicts__intro">
        以下条目在另一设备上也被修改。默认已保留服务器版本，你可以选择用自己的版本覆盖。
      </p>
      <ul className="conflicts__list">
        {cards.map((entry) => {
          const failure = failures.get(entry.id);
          return (
            <ConflictCard
              key={entry.id}
              entry={entry}
              running={running.get(entry.id)?.choice ?? null}
              // A newer conflict on the record replaces the entry, and with it the old failure.
              error={failure?.entry === entry ? failure.text : ''}
              onChoose={(choice) => void choose(entry, choice)}
            />
          );
        })}
      </ul>
    </Panel>
  );
}

interface ConflictCardProps {
  entry: ConflictEntry;
  running: ConflictChoice | null;
  error: string;
  onChoose: (choice: ConflictChoice) => void;
}

function ConflictCard({ entry, running, error, onChoose }: ConflictCardProps) {
  const summary = entry.summary || '(无标题)';
  const busy = running !== null;
  return (
    <li className="conflicts__card" aria-label={summary} aria-busy={busy}>
      <div className="conflicts__title">
        <span className="conflicts__badge">{KIND_LABELS[entry.entity] ?? entry.entity}</span>
        <span className="conflicts__summary">{summary}</span>
      </div>
      {entry.fields.map((f) => {
        const label = fieldLabel(f.field);
        return (
          <div key={f.field} className="conflicts__field" role="group" aria-label={label}>
            <div className="conflicts__field-label">{label}</div>
            <div className="conflicts__sides">
              <div className="conflicts__side conflicts__side--mine">
                <div className="conflicts__side-title">我的</div>
                <div className="conflicts__value">{conflictValueText(f.ours)}</div>
              </div>
              <div className="conflicts__side conflicts__side--theirs">
                <div className="conflicts__side-title">服务器</div>
                <div className="conflicts__value">{conflictValueText(f.theirs)}</div>
              </div>
            </div>
          </div>
        );
      })}
      {error && (
        <p className="conflicts__error" role="alert">
          应用失败：{error}
        </p>
      )}
      <div className="conflicts__buttons">
        <button
          type="button"
          className="ui-button"
          disabled={busy}
          onClick={() => onChoose('theirs')}
        >
          保留（服务器版本）
        </button>
        <button
          type="button"
          className="ui-button ui-button--primary"
          disabled={busy}
          onClick={() => onChoose('mine')}
        >
          {running === 'mine' ? '处理中…' : '用我的'}
        </button>
      </div>
    </li>
  );
}
