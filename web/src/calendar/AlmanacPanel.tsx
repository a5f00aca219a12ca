// The almanac panel: one day's Gregorian and lunar dates, sexagenary names, festivals and terms,
// what the day suits and should avoid, and its clash. The user steps through days or types a
// date. A typed date is taken as a whole when the user presses Enter or leaves the three boxes:
// a date that cannot be shown (2月30日, month 13, year 1899) keeps the boxes as typed and says
// why, and Escape puts back the shown day.
import { useId, useRef, useState, type FocusEvent, type KeyboardEvent } from 'react';
import { addDays, dateKey, dayInfo, dayLabel, splitDateKey, type DayInfo } from '../core';
import { Modal } from '../shell/ui';

export interface AlmanacPanelProps {
  today: string;
  narrow: boolean;
  onClose: () => void;
}

const FIELD_DIGITS = { y: 4, m: 2, d: 2 } as const;
type Field = keyof typeof FIELD_DIGITS;
export type DateFields = Record<Field, string>;

const FIELD_WORDS: Record<Field, string> = { y: '年', m: '月', d: '日' };

function fieldsOf(key: string): DateFields {
  const day = splitDateKey(key);
  if (!day) return { y: '', m: '', d: '' };
  return { y: String(day.year), m: String(day.month), d: String(day.day) };
}

/** What the three boxes name: a real day of 1900–2100, or why they do not. */
export function checkTypedDate(f: DateFields): { date: string } | { problem: string } {
  if (!f.y || !f.m || !f.d) return { problem: '请填写完整的年、月、日' };
  const [y, m, d] = [Number(f.y), Number(f.m), Number(f.d)];
  if (y < 1900 || y > 2100) return { problem: '年份需在 1900–2100 之间' };
  if (m < 1 || m > 12) return { problem: '月份需在 1–12 之间' };
  if (d < 1 || d > 31) return { problem: '日需在 1–31 之间' };
  const date = dateKey(y, m, d);
  return date ? { date } : { problem: `${y}年${m}月没有${d}日` };
}

/** The names of the day other than its label: festivals, commemoration, solar term, fu. */
export function otherNames(info: DayInfo, label: string): string[] {
  return [
    ...info.solarFestivals,
    ...info.lunarFestivals,
    info.memorial,
    info.jieQi,
    info.fu,
  ].filter((name) => name !== '' && name !== label);
}

export function AlmanacPanel({ today, narrow, onClose }: AlmanacPanelProps) {
  const [shown, setShown] = useState(today);
  const [fields, setFields] = useState(() => fieldsOf(today));
  const [problem, setProblem] = useState('');
  const titleId = useId();
  const problemId = useId();
  const dateBoxes = useRef<HTMLDivElement>(null);

  const show = (key: string) => {
    setShown(key);
    setFields(fieldsOf(key));
    setProblem('');
  };
  const type = (field: Field, raw: string) => {
    setFields({ ...fields, [field]: raw.replace(/\D/g, '').slice(0, FIELD_DIGITS[field]) });
    setProblem('');
  };
  const edited = (['y', 'm', 'd'] as const).some((f) => fields[f] !== fieldsOf(shown)[f]);
  const commit = () => {
    if (!edited) return;
    const typed = checkTypedDate(fields);
    if ('date' in typed) show(typed.date);
    else setProblem(typed.problem);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.nativeEvent.isComposing) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      commit();
    } else if (e.key === 'Escape' && (edited || problem)) {
      // Only the typing is cancelled; the sheet closes on a second Escape.
      e.preventDefault();
      e.stopPropagation();
      show(shown);
    }
  };
  // Moving between the three boxes is still typing the one date.
  const onBlur = (e: FocusEvent<HTMLInputElement>) => {
    const next = e.relatedTarget;
    if (next instanceof HTMLInputElement && dateBoxes.current?.contains(next)) return;
    commit();
  };

  const info = dayInfo(shown);
  const label = info ? dayLabel(info).text : '';
  const body = (
    <div className="cal-almanac" aria-labelledby={titleId}>
      <h2 id={titleId} className="cal-almanac__title">
        黄历
      </h2>
      <div className="cal-almanac__dates" ref={dateBoxes}>
        <button
          type="button"
          className="cal-icon-button"
          aria-label="上一天"
          onClick={() => show(addDays(shown, -1) ?? shown)}
        >
          ‹
        </button>
        {(['y', 'm', 'd'] as const).map((field) => {
          const word = FIELD_WORDS[field];
          return (
            <label key={field} className="cal-almanac__field">
              <input
                type="text"
                inputMode="numeric"
                className={`cal-almanac__input cal-almanac__input--${field}`}
                value={fields[field]}
                placeholder={word}
                aria-label={word}
                aria-invalid={problem ? true : undefined}
                aria-describedby={problem ? problemId : undefined}
                onFocus={(e) => e.currentTarget.select()}
                onChange={(e) => type(field, e.currentTarget.value)}
                onKeyDown={onKeyDown}
                onBlur={onBlur}
              />
              <span aria-hidden="true">{word}</span>
            </label>
          );
        })}
        <button
          type="button"
          className="cal-icon-button"
          aria-label="下一天"
          onClick={() => show(addDays(shown, 1) ?? shown)}
        >
          ›
        </button>
      </div>
      {problem && (
        <p id={problemId} className="cal-almanac__problem" role="alert">
          {problem}
        </p>
      )}
      {info ? <AlmanacDay info={info} date={shown} label={label} today={today} /> : null}
      <button type="button" className="cal-button" onClick={() => show(today)}>
        回到今天
      </button>
    </div>
  );

  if (!narrow) return <aside className="cal-almanac-side">{body}</aside>;
  return (
    <Modal labelledBy={titleId} placement="sheet" onDismiss={onClose} className="cal-almanac-sheet">
      <button type="button" className="cal-almanac__close" aria-label="关闭黄历" onClick={onClose}>
        ×
      </button>
      {body}
    </Modal>
  );
}

function AlmanacDay({
  info,
  date,
  label,
  today,
}: {
  info: DayInfo;
  date: string;
  label: string;
  today: string;
}) {
  const { y, m, d } = fieldsOf(date);
  const list = (items: string[]) =>
    items.length === 0 || (items.length === 1 && items[0] === '无') ? (
      <span className="cal-almanac__none">无</span>
    ) : (
      items.map((item) => (
        <span key={item} className="cal-chip">
          {item}
        </span>
      ))
    );
  return (
    <>
      {/* The line may break between its parts, never inside one. */}
      <p className="cal-almanac__caption">
        <span className="cal-almanac__part cal-almanac__date">{`${y}年${m}月${d}日`}</span>
        {' · '}
        <span className="cal-almanac__part">{`农历 ${info.lunarMonth}月${info.lunarDay}`}</span>
        {' · '}
        <span className="cal-almanac__part">{`${info.ganzhiMonth}月${info.ganzhiDay}日`}</span>
      </p>
      <div className="cal-almanac__chips">
        <span className="cal-chip">{info.ganzhiYear}年</span>
        {label && <span className="cal-chip cal-chip--red">{label}</span>}
        {date === today && <span className="cal-chip cal-chip--brand">今天</span>}
        {otherNames(info, label).map((name) => (
          <span key={name} className="cal-chip cal-chip--teal">
            {name}
          </span>
        ))}
      </div>
      <div className="cal-almanac__list">
        <h3 className="cal-almanac__yi">宜</h3>
        <div className="cal-almanac__items">{list(info.yi)}</div>
      </div>
      <div className="cal-almanac__list">
        <h3 className="cal-almanac__ji">忌</h3>
        <div className="cal-almanac__items">{list(info.ji)}</div>
      </div>
      {info.chong && <p className="cal-almanac__chong">冲：{info.chong}</p>}
    </>
  );
}
