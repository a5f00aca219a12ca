// The almanac panel: one day's Gregorian and lunar dates, sexagenary names, festivals and terms,
// what the day suits and should avoid, and its clash. The user steps through days or types a
// date; a typed date that does not exist (2月30日) leaves the shown day as it is.
import { useId, useState } from 'react';
import { addDays, dateKey, dayInfo, dayLabel, splitDateKey, type DayInfo } from '../core';
import { Modal } from '../shell/ui';

export interface AlmanacPanelProps {
  today: string;
  narrow: boolean;
  onClose: () => void;
}

const FIELD_DIGITS = { y: 4, m: 2, d: 2 } as const;
type Field = keyof typeof FIELD_DIGITS;

function fieldsOf(key: string): Record<Field, string> {
  const day = splitDateKey(key);
  if (!day) return { y: '', m: '', d: '' };
  return { y: String(day.year), m: String(day.month), d: String(day.day) };
}

/** The date the three fields name, or null while they do not name a real day of 1900–2100. */
export function typedDate(f: Record<Field, string>): string | null {
  if (!f.y || !f.m || !f.d) return null;
  const [y, m, d] = [Number(f.y), Number(f.m), Number(f.d)];
  if (y < 1900 || y > 2100 || m < 1 || m > 12 || d < 1 || d > 31) return null;
  return dateKey(y, m, d);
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
  const titleId = useId();

  const show = (key: string) => {
    setShown(key);
    setFields(fieldsOf(key));
  };
  const type = (field: Field, raw: string) => {
    const next = { ...fields, [field]: raw.replace(/\D/g, '').slice(0, FIELD_DIGITS[field]) };
    const date = typedDate(next);
    if (date) show(date);
    else setFields(next);
  };

  const info = dayInfo(shown);
  const label = info ? dayLabel(info).text : '';
  const body = (
    <div className="cal-almanac" aria-labelledby={titleId}>
      <h2 id={titleId} className="cal-almanac__title">
        黄历
      </h2>
      <div className="cal-almanac__dates">
        <button
          type="button"
          className="cal-icon-button"
          aria-label="上一天"
          onClick={() => show(addDays(shown, -1) ?? shown)}
        >
          ‹
        </button>
        {(['y', 'm', 'd'] as const).map((field) => {
          const word = { y: '年', m: '月', d: '日' }[field];
          return (
            <label key={field} className="cal-almanac__field">
              <input
                type="text"
                inputMode="numeric"
                className={`cal-almanac__input cal-almanac__input--${field}`}
                value={fields[field]}
                placeholder={word}
                aria-label={word}
                onFocus={(e) => e.currentTarget.select()}
                onChange={(e) => type(field, e.currentTarget.value)}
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
      <p className="cal-almanac__caption">
        {`${y}年${m}月${d}日 · 农历 ${info.lunarMonth}月${info.lunarDay} · ${info.ganzhiMonth}月${info.ganzhiDay}日`}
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
