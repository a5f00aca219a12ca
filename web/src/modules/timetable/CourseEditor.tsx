// The course editor "添加课程" / "编辑课程". Saving first looks for another course in the same
// slot whose weeks overlap (the core's clash rule); the user may replace it, which saves this
// course and then deletes the other one.
import { useId, useState } from 'react';
import { clashingCourses, courseTimesCheck, type PeriodRow } from '../../core';
import { isoWeekdayLong } from '../../calendar/weekdays';
import { Panel, useConfirm } from '../../shell/ui';
import type { ClassEntry } from '../../store';
import { serviceErrorText } from '../../sync/serviceClient';
import { COURSE_COLORS, patternLabel, WEEK_PATTERNS } from './courseLabels';
import { useWorkspaceChoice, WorkspaceSelect } from '../../workspaces/WorkspaceSelect';
import { useClassStore, type ClassInput } from './classStore';

const WEEKDAYS = [1, 2, 3, 4, 5, 6, 7] as const;

export const TIMES_MISSING = '请填写开始和结束时间（HH:MM）。';
export const END_NOT_AFTER_START = '结束时间须晚于开始时间。';
const FALLBACK_START = '08:00';
const FALLBACK_END = '08:45';

export interface CourseEditorProps {
  /** The course to edit; null for a new one. */
  course: ClassEntry | null;
  /** The periods to choose from, as the page shows them. */
  rows: readonly PeriodRow[];
  onClose: () => void;
}

/** The fields the editor changes. */
const DRAFT_FIELDS = [
  'name',
  'weekday',
  'period',
  'start_time',
  'end_time',
  'location',
  'teacher',
  'color',
  'week_pattern',
] as const;

type Draft = Pick<ClassEntry, (typeof DRAFT_FIELDS)[number]>;

/** The two time fields, then the two free-text fields, each with its text. */
const TIME_FIELDS = [
  ['start_time', '开始'],
  ['end_time', '结束'],
] as const;
const TEXT_FIELDS = [
  ['location', '上课地点'],
  ['teacher', '教师（可选）'],
] as const;

function initialDraft(course: ClassEntry | null, rows: readonly PeriodRow[]): Draft {
  if (course) {
    return Object.fromEntries(DRAFT_FIELDS.map((f) => [f, course[f]])) as Draft;
  }
  const first = rows[0];
  return {
    name: '',
    weekday: 1,
    period: 1,
    start_time: first?.start || FALLBACK_START,
    end_time: first?.end || FALLBACK_END,
    location: '',
    teacher: '',
    color: COURSE_COLORS[0],
    week_pattern: 'all',
  };
}

/** "周一 第1节 已排「高数」（每周），覆盖将删除原课。是否继续？" */
export function clashMessage(weekday: number, period: number, other: ClassEntry): string {
  return (
    `${isoWeekdayLong(weekday)} 第${period}节 已排「${other.name}」` +
    `（${patternLabel(other.week_pattern)}），覆盖将删除原课。是否继续？`
  );
}

export function CourseEditor({ course, rows, onClose }: CourseEditorProps) {
  const [draft, setDraft] = useState(() => initialDraft(course, rows));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const workspace = useWorkspaceChoice(course ? course.sub_account_id : undefined);
  const patternLabelId = useId();
  const timesErrorId = useId();
  const change = (patch: Partial<Draft>) => setDraft((d) => ({ ...d, ...patch }));

  // A course whose period the template no longer has still shows its own period.
  const periodChoices = rows.some((r) => r.period === draft.period)
    ? rows
    : [
        ...rows,
        { period: draft.period, label: `第${draft.period}节`, name: '', start: '', end: '' },
      ];

  const choosePeriod = (period: number) => {
    const row = rows.find((r) => r.period === period);
    change(
      row?.start && row.end ? { period, start_time: row.start, end_time: row.end } : { period },
    );
  };

  const name = draft.name.trim();
  const timesCheck = courseTimesCheck(draft.start_time, draft.end_time);
  const timesError =
    timesCheck === 'valid'
      ? ''
      : timesCheck === 'end_not_after_start'
        ? END_NOT_AFTER_START
        : TIMES_MISSING;

  /** Runs a store change with the editor busy; closes on success, shows the failure otherwise. */
  const run = async (work: () => Promise<unknown>) => {
    setSaving(true);
    setError('');
    try {
      await work();
      onClose();
    } catch (e) {
      setError(serviceErrorText(e));
      setSaving(false);
    }
  };

  const save = async () => {
    if (name === '' || timesError !== '' || saving) return;
    const store = useClassStore.getState();
    const [other] = clashingCourses(store.classes, {
      id: course?.id ?? '',
      weekday: draft.weekday,
      period: draft.period,
      start_time: draft.start_time,
      week_pattern: draft.week_pattern,
    });
    if (other) {
      const replace = await useConfirm.getState().confirm({
        title: '该时段已有课程',
        message: clashMessage(draft.weekday, draft.period, other),
        confirmText: '覆盖原课',
        destructive: true,
      });
      if (!replace) return;
    }
    const input: ClassInput = {
      ...draft,
      name,
      // Without a choice to offer, a new course belongs to no workspace.
      sub_account_id:
        workspace.chosen.sub_account_id !== undefined
          ? workspace.chosen.sub_account_id
          : course
            ? course.sub_account_id
            : null,
    };
    await run(async () => {
      if (course) await store.update(course.id, input);
      else await store.create(input);
      if (other) await store.remove(other.id);
    });
  };

  const remove = async () => {
    if (!course || saving) return;
    const confirmed = await useConfirm.getState().confirm({
      title: '删除课程',
      message: `确定删除「${course.name}」？`,
      confirmText: '删除',
      destructive: true,
    });
    if (confirmed) await run(() => useClassStore.getState().remove(course.id));
  };

  return (
    <Panel
      title={course ? '编辑课程' : '添加课程'}
      onClose={onClose}
      dismissible={!saving}
      className="tt-editor"
      footer={
        <div className="tt-footer">
          <div className="tt-footer__buttons">
            {course && (
              <button
                type="button"
                className="ui-button tt-danger-text"
                disabled={saving}
                onClick={() => void remove()}
              >
                删除
              </button>
            )}
            <span className="tt-footer__gap" />
            <button type="button" className="ui-button" disabled={saving} onClick={onClose}>
              取消
            </button>
            <button
              type="button"
              className="ui-button ui-button--primary"
              disabled={name === '' || timesError !== '' || saving}
              onClick={() => void save()}
            >
              {saving ? '保存中…' : '保存'}
            </button>
          </div>
          {error && (
            <p className="tt-error" role="alert">
              {error}
            </p>
          )}
        </div>
      }
    >
      <div className="tt-form">
        <input
          className="tt-input tt-input--wide"
          placeholder="课程名称"
          aria-label="课程名称"
          value={draft.name}
          autoFocus
          onChange={(e) => change({ name: e.target.value })}
        />
        <label className="tt-field">
          <span className="tt-field__label">星期</span>
          <select
            className="tt-input"
            value={draft.weekday}
            onChange={(e) => change({ weekday: Number(e.target.value) })}
          >
            {WEEKDAYS.map((d) => (
              <option key={d} value={d}>
                {isoWeekdayLong(d)}
              </option>
            ))}
          </select>
        </label>
        <label className="tt-field">
          <span className="tt-field__label">节次</span>
          <select
            className="tt-input"
            value={draft.period}
            onChange={(e) => choosePeriod(Number(e.target.value))}
          >
            {periodChoices.map((r) => (
              <option key={r.period} value={r.period}>
                {r.label}
              </option>
            ))}
          </select>
        </label>
        <div className="tt-field-pair">
          {TIME_FIELDS.map(([field, label]) => (
            <label key={field} className="tt-field">
              <span className="tt-field__label">{label}</span>
              <input
                type="time"
                className="tt-input"
                value={draft[field]}
                aria-invalid={timesError !== ''}
                aria-describedby={timesError ? timesErrorId : undefined}
                onChange={(e) => change({ [field]: e.target.value })}
              />
            </label>
          ))}
        </div>
        {timesError && (
          <p id={timesErrorId} className="tt-error" role="alert">
            {timesError}
          </p>
        )}
        {TEXT_FIELDS.map(([field, label]) => (
          <input
            key={field}
            className="tt-input tt-input--wide"
            placeholder={label}
            aria-label={label}
            value={draft[field]}
            onChange={(e) => change({ [field]: e.target.value })}
          />
        ))}
        <div className="tt-field">
          <span className="tt-field__label" id={patternLabelId}>
            单双周
          </span>
          <div className="tt-choices" role="radiogroup" aria-labelledby={patternLabelId}>
            {WEEK_PATTERNS.map((p) => (
              <button
                key={p.value}
                type="button"
                role="radio"
                aria-checked={draft.week_pattern === p.value}
                className={`tt-choice${draft.week_pattern === p.value ? ' tt-choice--on' : ''}`}
                onClick={() => change({ week_pattern: p.value })}
              >
                {p.label}
              </button>
            ))}
          </div>
        </div>
        <p className="tt-note">单/双周需先在「课表设置」设学期起始日才生效。</p>
        <WorkspaceSelect value={workspace.value} onChange={workspace.setValue} />
        <div className="tt-swatches" role="radiogroup" aria-label="颜色">
          {COURSE_COLORS.map((c) => (
            <button
              key={c}
              type="button"
              role="radio"
              aria-checked={draft.color.toLowerCase() === c}
              aria-label={c}
              className="tt-swatch"
              style={{ background: c }}
              onClick={() => change({ color: c })}
            />
          ))}
        </div>
      </div>
    </Panel>
  );
}
