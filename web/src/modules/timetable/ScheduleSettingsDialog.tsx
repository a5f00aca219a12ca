// The timetable settings "课表设置": the term (first Monday and number of weeks) and the period
// template. Saving checks the rows and the weeks, then saves through the configuration store with
// the version this edit started from; when another device saved meanwhile, the dialog keeps the
// user's entries and the next save starts from the service's version.
import { useState } from 'react';
import {
  defaultPeriods,
  periodOutOfOrder,
  periodTemplate,
  termWeeksFromInput,
  validPeriods,
} from '../../core';
import { Panel } from '../../shell/ui';
import type { ClassConfig, ClassPeriod } from '../../store';
import { defaultClassConfig, useClassConfigStore } from './classConfigStore';
import { classContext } from './classStore';

export const PERIODS_INVALID = '节次时间不合法：需 HH:MM 且开始早于结束。';
export const WEEKS_INVALID = '总周数应在 1–60 之间。';

/** Row `at` (from 0) starts before the row above it ends. */
export function periodsOutOfOrderText(at: number, above: ClassPeriod): string {
  return `节次需按时间先后排列：第${at + 1}节应在第${at}节结束（${above.end}）后开始。`;
}
export const CONFIG_CONFLICT = '配置已被另一端更新，已为你刷新为最新版本，请确认后再保存。';
export const CONFIG_SAVE_FAILED = '保存失败，请检查网络后重试。';

type Row = ClassPeriod & { key: number };

// Rows are keyed by a number of their own: names and times repeat and change while typing.
let lastRowKey = 0;
const toRows = (periods: readonly ClassPeriod[]): Row[] =>
  periods.map((p) => ({ name: p.name, start: p.start, end: p.end, key: ++lastRowKey }));

export interface ScheduleSettingsDialogProps {
  onClose: () => void;
}

export function ScheduleSettingsDialog({ onClose }: ScheduleSettingsDialogProps) {
  const current = useClassConfigStore.getState().config;
  const [base, setBase] = useState<ClassConfig>(
    () => current ?? defaultClassConfig(classContext.userId()),
  );

  const [termStart, setTermStart] = useState(base.term_start);
  const [weeks, setWeeks] = useState(String(base.term_weeks));
  const [rows, setRows] = useState<Row[]>(() => toRows(periodTemplate(base)));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const [conflict, setConflict] = useState(false);
  // The rows the last refused save pointed at.
  const [badRows, setBadRows] = useState<ReadonlySet<number>>(new Set());

  const changeRow = (key: number, patch: Partial<ClassPeriod>) =>
    setRows((rs) => rs.map((r) => (r.key === key ? { ...r, ...patch } : r)));

  const addRow = () =>
    setRows((rs) => [
      ...rs,
      {
        name: `第${rs.length + 1}节`,
        start: rs[rs.length - 1]?.end ?? '08:00',
        end: '08:45',
        key: ++lastRowKey,
      },
    ]);

  const save = async () => {
    if (saving) return;
    const periods = rows.map(({ name, start, end }) => ({ name, start, end }));
    if (!validPeriods(periods)) {
      setBadRows(new Set(rows.filter((r) => !validPeriods([r])).map((r) => r.key)));
      setError(PERIODS_INVALID);
      return;
    }
    const outOfOrder = periodOutOfOrder(periods);
    if (outOfOrder !== null) {
      setBadRows(new Set([rows[outOfOrder]!.key]));
      setError(periodsOutOfOrderText(outOfOrder, periods[outOfOrder - 1]!));
      return;
    }
    setBadRows(new Set());
    const termWeeks = termWeeksFromInput(weeks);
    if (termWeeks === null) {
      setError(WEEKS_INVALID);
      return;
    }
    setError('');
    setConflict(false);
    setSaving(true);
    let closing = false;
    try {
      const clash = await useClassConfigStore
        .getState()
        .save({ ...base, term_start: termStart, term_weeks: termWeeks, periods });
      if (clash) {
        setBase(useClassConfigStore.getState().config ?? base);
        setConflict(true);
      } else {
        closing = true;
        onClose();
      }
    } catch {
      setError(CONFIG_SAVE_FAILED);
    } finally {
      if (!closing) setSaving(false);
    }
  };

  return (
    <Panel
      title="课表设置"
      onClose={onClose}
      size="lg"
      className="tt-settings"
      dismissible={!saving}
      footer={
        <div className="tt-footer">
          {error && (
            <p className="tt-error" role="alert">
              {error}
            </p>
          )}
          {conflict && (
            <p className="tt-notice" role="status">
              {CONFIG_CONFLICT}
            </p>
          )}
          <div className="tt-footer__buttons">
            <button type="button" className="ui-button" onClick={onClose} disabled={saving}>
              取消
            </button>
            <button
              type="button"
              className="ui-button ui-button--primary"
              onClick={() => void save()}
              disabled={saving}
            >
              {saving ? '保存中…' : '保存'}
            </button>
          </div>
        </div>
      }
    >
      <section className="tt-section" aria-labelledby="tt-term">
        <h3 id="tt-term" className="tt-section__title">
          学期
        </h3>
        <p className="tt-note">
          学期起始日填「第 1 周的周一」，用于计算「当前第几周」与单双周。留空 =
          不按周过滤（每周都上课）。
        </p>
        <label className="tt-field">
          <span className="tt-field__label">起始日（第 1 周周一）</span>
          <input
            type="date"
            className="tt-input"
            value={termStart}
            onChange={(e) => setTermStart(e.target.value)}
          />
        </label>
        <label className="tt-field">
          <span className="tt-field__label">总周数</span>
          <input
            type="number"
            className="tt-input tt-input--short"
            min={1}
            max={60}
            value={weeks}
            onChange={(e) => setWeeks(e.target.value)}
          />
        </label>
      </section>
      <section className="tt-section" aria-labelledby="tt-periods">
        <div className="tt-section__head">
          <h3 id="tt-periods" className="tt-section__title">
            节次模板
          </h3>
          <button
            type="button"
            className="tt-link"
            onClick={() => setRows(toRows(defaultPeriods()))}
          >
            恢复默认
          </button>
        </div>
        <ol className="tt-period-rows">
          {rows.map((row, i) => (
            <li key={row.key} className="tt-period-row">
              <input
                className="tt-input tt-period-row__name"
                aria-label={`第${i + 1}节名称`}
                placeholder={`第${i + 1}节`}
                value={row.name}
                onChange={(e) => changeRow(row.key, { name: e.target.value })}
              />
              <input
                type="time"
                className="tt-input"
                aria-label={`第${i + 1}节开始`}
                aria-invalid={badRows.has(row.key)}
                value={row.start}
                onChange={(e) => changeRow(row.key, { start: e.target.value })}
              />
              <span aria-hidden="true">–</span>
              <input
                type="time"
                className="tt-input"
                aria-label={`第${i + 1}节结束`}
                aria-invalid={badRows.has(row.key)}
                value={row.end}
                onChange={(e) => changeRow(row.key, { end: e.target.value })}
              />
              <button
                type="button"
                className="ui-icon-button"
                title="删除该节"
                aria-label="删除该节"
                onClick={() => setRows((rs) => rs.filter((r) => r.key !== row.key))}
              >
                ×
              </button>
            </li>
          ))}
        </ol>
        <button type="button" className="tt-link" onClick={addRow}>
          {' 添加一节'}
        </button>
      </section>
    </Panel>
  );
}
