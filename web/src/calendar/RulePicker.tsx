// The repeat-rule picker shared by the task dialog and the reminder editor: a list box of the
// plain rules plus a custom choice that opens a panel for "every N days", "last day of the
// month", "the N-th weekday of a month every year", the lunar yearly and monthly rules and the
// statutory working days. The rule changes only through onChange.
import { useId, useRef, useState, type KeyboardEvent } from 'react';
import {
  customRuleText,
  holidayTableInfo,
  isCustomRule,
  lunarDate,
  parseCustomRule,
  recurrenceLabel,
  type RecurrenceRule,
} from '../core';
import { useHolidayTableVersion } from './holidayTable';
import { WEEKDAYS_MONDAY_FIRST } from './weekdays';
import './rulePicker.css';

interface RulePickerProps {
  /** The current rule text ("" for no repeat). */
  value: string;
  onChange: (rule: string) => void;
  /** The item's date key: the lunar rules start from its lunar date, and the working-day rule
   * says when its year has no holiday schedule yet. */
  anchor?: string;
}

const PLAIN_CHOICES = [
  { rule: '', label: '不重复' },
  { rule: 'daily', label: '每天' },
  { rule: 'weekly', label: '每周' },
  { rule: 'monthly', label: '每月' },
  { rule: 'yearly', label: '每年' },
] as const;

const CUSTOM_INDEX = PLAIN_CHOICES.length;

type Kind = RecurrenceRule['kind'];

const KIND_BUTTONS: { kind: Kind; label: string }[] = [
  { kind: 'every_n_days', label: '每 N 天' },
  { kind: 'monthly_last', label: '每月最后一天' },
  { kind: 'yearly_nth_week', label: '每年第 X 个周几' },
  { kind: 'lunar_yearly', label: '农历每年' },
  { kind: 'lunar_monthly', label: '农历每月' },
  { kind: 'workdays', label: '法定工作日' },
];

const LUNAR_MONTHS = ['正', '二', '三', '四', '五', '六', '七', '八', '九', '十', '冬', '腊'];
const LUNAR_DAYS = Array.from({ length: 30 }, (_, i) => {
  const d = i + 1;
  if (d <= 10) return `初${['一', '二', '三', '四', '五', '六', '七', '八', '九', '十'][d - 1]}`;
  if (d < 20) return `十${['一', '二', '三', '四', '五', '六', '七', '八', '九'][d - 11]}`;
  if (d === 20) return '二十';
  if (d < 30) return `廿${['一', '二', '三', '四', '五', '六', '七', '八', '九'][d - 21]}`;
  return '三十';
});

/** The values the custom panel shows: from the current custom rule where it gives them. */
interface Draft {
  kind: Kind;
  n: number;
  month: number;
  week: number;
  weekday: number;
  lunarMonth: number;
  leap: boolean;
  lunarDay: number;
}

function draftFrom(rule: string, anchor: string | undefined): Draft {
  // The lunar fields start from the item's own lunar date: a birthday entered on its day.
  const lunar = anchor ? lunarDate(anchor) : null;
  const draft: Draft = {
    kind: 'every_n_days',
    n: 2,
    month: 6,
    week: 3,
    weekday: 7,
    lunarMonth: lunar ? Math.abs(lunar.month) : 1,
    leap: lunar ? lunar.month < 0 : false,
    lunarDay: lunar?.day ?? 1,
  };
  const parsed = parseCustomRule(rule);
  if (!parsed) return draft;
  draft.kind = parsed.kind;
  if (parsed.kind === 'every_n_days') draft.n = parsed.n;
  if (parsed.kind === 'yearly_nth_week') {
    draft.month = parsed.month;
    draft.week = parsed.week;
    draft.weekday = parsed.weekday;
  }
  if (parsed.kind === 'lunar_yearly') {
    draft.lunarMonth = parsed.month;
    draft.leap = parsed.leap;
    draft.lunarDay = parsed.day;
  }
  if (parsed.kind === 'lunar_monthly') draft.lunarDay = parsed.day;
  return draft;
}

function ruleOf(draft: Draft): string {
  switch (draft.kind) {
    case 'monthly_last':
      return customRuleText({ kind: 'monthly_last' });
    case 'every_n_days':
      return customRuleText({ kind: 'every_n_days', n: draft.n });
    case 'yearly_nth_week':
      return customRuleText({
        kind: 'yearly_nth_week',
        month: draft.month,
        week: draft.week,
        weekday: draft.weekday,
      });
    case 'lunar_yearly':
      return customRuleText({
        kind: 'lunar_yearly',
        month: draft.lunarMonth,
        leap: draft.leap,
        day: draft.lunarDay,
      });
    case 'lunar_monthly':
      return customRuleText({ kind: 'lunar_monthly', day: draft.lunarDay });
    case 'workdays':
      return customRuleText({ kind: 'workdays' });
  }
}

/** What the working-day rule rests on: the years with a schedule, and whether `anchor`'s is one. */
function workdaysHint(anchor: string | undefined): { covered: string; missingYear: number | null } {
  const years = holidayTableInfo().years;
  const covered = years.length ? `${years[0]}–${years[years.length - 1]} 年` : '暂无';
  const year = anchor ? Number(anchor.slice(0, 4)) : NaN;
  return {
    covered,
    missingYear: Number.isInteger(year) && !years.includes(year) ? year : null,
  };
}

function LunarDaySelect({ value, onChange }: { value: number; onChange: (day: number) => void }) {
  return (
    <select aria-label="农历日" value={value} onChange={(e) => onChange(Number(e.target.value))}>
      {LUNAR_DAYS.map((name, i) => (
        <option key={name} value={i + 1}>
          {name}
        </option>
      ))}
    </select>
  );
}

/** A typed interval: rounded down and clamped to 2 … 365; anything that is not a number is 2. */
function intervalFrom(text: string): number {
  const n = Math.floor(Number(text));
  if (text.trim() === '' || !Number.isFinite(n)) return 2;
  return Math.min(365, Math.max(2, n));
}

export function RulePicker({ value, onChange, anchor }: RulePickerProps) {
  const id = useId();
  const custom = isCustomRule(value);
  const selected = custom ? CUSTOM_INDEX : PLAIN_CHOICES.findIndex((c) => c.rule === value);
  const [active, setActive] = useState(Math.max(selected, 0));
  const [panelOpen, setPanelOpen] = useState(false);
  const [draft, setDraft] = useState<Draft>(() => draftFrom(value, anchor));
  const [intervalText, setIntervalText] = useState<string | null>(null);
  const listRef = useRef<HTMLDivElement>(null);
  // The working-day hint names the years of the holiday table in use, which may arrive later.
  useHolidayTableVersion();

  const choices = [
    ...PLAIN_CHOICES.map((c) => c.label),
    custom ? recurrenceLabel(value) : '自定义…',
  ];

  const pick = (index: number) => {
    setActive(index);
    const plain = PLAIN_CHOICES[index];
    if (plain) {
      setPanelOpen(false);
      onChange(plain.rule);
      return;
    }
    setDraft(draftFrom(value, anchor));
    setIntervalText(null);
    setPanelOpen(true);
  };

  const apply = (next: Draft) => {
    setDraft(next);
    onChange(ruleOf(next));
  };

  const onListKey = (e: KeyboardEvent<HTMLDivElement>) => {
    const last = choices.length - 1;
    const moves: Record<string, number> = {
      ArrowDown: Math.min(active + 1, last),
      ArrowRight: Math.min(active + 1, last),
      ArrowUp: Math.max(active - 1, 0),
      ArrowLeft: Math.max(active - 1, 0),
      Home: 0,
      End: last,
    };
    if (e.key in moves) {
      e.preventDefault();
      setActive(moves[e.key]!);
    } else if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      pick(active);
    }
  };

  // The panel shows the kind of the current custom rule, else the one it starts from.
  const shownKind = custom ? (parseCustomRule(value)?.kind ?? draft.kind) : draft.kind;
  const optionId = (i: number) => `${id}-option-${i}`;

  return (
    <div className="rule-picker">
      <div
        ref={listRef}
        role="listbox"
        aria-label="重复规则"
        tabIndex={0}
        aria-activedescendant={optionId(active)}
        className="rule-picker__list"
        onKeyDown={onListKey}
      >
        {choices.map((label, i) => (
          <div
            key={i}
            id={optionId(i)}
            role="option"
            aria-selected={i === selected}
            className={
              'rule-picker__option' +
              (i === selected ? ' rule-picker__option--selected' : '') +
              (i === active ? ' rule-picker__option--active' : '')
            }
            onClick={() => pick(i)}
          >
            {label}
          </div>
        ))}
      </div>

      {panelOpen && (
        <div className="rule-picker__panel" role="group" aria-label="自定义重复">
          <div className="rule-picker__kinds">
            {KIND_BUTTONS.map(({ kind, label }) => (
              <button
                key={kind}
                type="button"
                aria-pressed={shownKind === kind}
                className={
                  'rule-picker__kind' + (shownKind === kind ? ' rule-picker__kind--on' : '')
                }
                onClick={() => apply({ ...draft, kind })}
              >
                {label}
              </button>
            ))}
          </div>

          {shownKind === 'every_n_days' && (
            <div className="rule-picker__row">
              每
              <input
                type="number"
                aria-label="间隔天数（2-365）"
                min={2}
                max={365}
                value={intervalText ?? String(draft.n)}
                onChange={(e) => {
                  setIntervalText(e.target.value);
                  apply({ ...draft, kind: 'every_n_days', n: intervalFrom(e.target.value) });
                }}
                onBlur={() => setIntervalText(null)}
              />
              天
            </div>
          )}

          {shownKind === 'yearly_nth_week' && (
            <div className="rule-picker__row">
              每年
              <select
                aria-label="月份"
                value={draft.month}
                onChange={(e) =>
                  apply({ ...draft, kind: 'yearly_nth_week', month: Number(e.target.value) })
                }
              >
                {Array.from({ length: 12 }, (_, i) => (
                  <option key={i + 1} value={i + 1}>{`${i + 1} 月`}</option>
                ))}
              </select>
              第
              <select
                aria-label="第几个"
                value={draft.week}
                onChange={(e) =>
                  apply({ ...draft, kind: 'yearly_nth_week', week: Number(e.target.value) })
                }
              >
                {[1, 2, 3, 4, 5].map((w) => (
                  <option key={w} value={w}>
                    {w}
                  </option>
                ))}
              </select>
              个
              <select
                aria-label="周几"
                value={draft.weekday}
                onChange={(e) =>
                  apply({ ...draft, kind: 'yearly_nth_week', weekday: Number(e.target.value) })
                }
              >
                {WEEKDAYS_MONDAY_FIRST.map((w, i) => (
                  <option key={w.long} value={i + 1}>
                    {w.long}
                  </option>
                ))}
              </select>
            </div>
          )}

          {shownKind === 'lunar_yearly' && (
            <>
              <div className="rule-picker__row">
                农历每年
                <select
                  aria-label="农历月份"
                  value={draft.lunarMonth}
                  onChange={(e) =>
                    apply({ ...draft, kind: 'lunar_yearly', lunarMonth: Number(e.target.value) })
                  }
                >
                  {LUNAR_MONTHS.map((name, i) => (
                    <option key={name} value={i + 1}>{`${name}月`}</option>
                  ))}
                </select>
                <label className="rule-picker__check">
                  <input
                    type="checkbox"
                    checked={draft.leap}
                    onChange={(e) =>
                      apply({ ...draft, kind: 'lunar_yearly', leap: e.target.checked })
                    }
                  />
                  闰月
                </label>
                <LunarDaySelect
                  value={draft.lunarDay}
                  onChange={(lunarDay) => apply({ ...draft, kind: 'lunar_yearly', lunarDay })}
                />
              </div>
              <p className="rule-picker__hint">
                没有这一天的月份落在当月最后一天；闰月的日子在没有该闰月的年份落在同名的月份
              </p>
            </>
          )}

          {shownKind === 'lunar_monthly' && (
            <>
              <div className="rule-picker__row">
                农历每月
                <LunarDaySelect
                  value={draft.lunarDay}
                  onChange={(lunarDay) => apply({ ...draft, kind: 'lunar_monthly', lunarDay })}
                />
              </div>
              <p className="rule-picker__hint">小月没有三十时落在廿九，闰月也算一个月</p>
            </>
          )}

          {shownKind === 'workdays' &&
            (() => {
              const hint = workdaysHint(anchor);
              return (
                <>
                  <p className="rule-picker__hint">
                    周一至周五，避开法定节假日，含调休补班日（节假日安排：{hint.covered}）
                  </p>
                  {hint.missingYear !== null && (
                    <p className="rule-picker__hint rule-picker__hint--warn" role="note">
                      {hint.missingYear} 年的节假日安排尚未收录，暂按周一至周五计算
                    </p>
                  )}
                </>
              );
            })()}

          {shownKind === 'monthly_last' && (
            <p className="rule-picker__hint">小月自动落当月最后一天（2 月 → 28/29 日）</p>
          )}

          <button
            type="button"
            className="rule-picker__done"
            onClick={() => {
              setPanelOpen(false);
              listRef.current?.focus();
            }}
          >
            完成
          </button>
        </div>
      )}
    </div>
  );
}
