// "闹铃提醒": the form that adds a reminder (time, repeat rule and count, advance notices, the message
// with date-and-time recognition, the workspace) and the list of the current workspace's reminders
// with their repeat and advance texts, where the message can be corrected and a reminder deleted.
// Time and rule are fixed once a reminder exists; ringing is the ringer's (ringer.ts).
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { RulePicker } from '../../calendar/RulePicker';
import { localDate, reminderRowTexts, splitDateKey, toDateKey } from '../../core';
import { useDisplaySettings } from '../../shell/settings';
import { BellIcon, Panel } from '../../shell/ui';
import type { Reminder } from '../../store';
import { serviceErrorText } from '../../sync/serviceClient';
import { SMART_INPUT_DELAY_MS, useSmartRecognition } from '../../tasks/useSmartInput';
import { useWorkspaceChoice, WorkspaceSelect } from '../../workspaces/WorkspaceSelect';
import { useReminderStore } from './reminderStore';
import './reminders.css';

export const REMINDER_CONTENT_LENGTH = 500;
export const RECOGNITION_DELAY_MS = SMART_INPUT_DELAY_MS;
const PRESET_ADVANCE_DAYS = [1, 3, 7] as const;
const MINUTE_MS = 60_000;

const pad = (n: number) => String(n).padStart(2, '0');

/** The trigger as the form edits it: a date field and two lists. */
interface TriggerFields {
  date: string;
  hour: number;
  minute: number;
}

function fieldsAt(ms: number): TriggerFields {
  const d = new Date(ms);
  return { date: toDateKey(d), hour: d.getHours(), minute: d.getMinutes() };
}

/** The moment the fields name; NaN when the date field holds no real date. */
function momentOf({ date, hour, minute }: TriggerFields): number {
  const day = splitDateKey(date);
  return day ? localDate(day.year, day.month, day.day, hour, minute).getTime() : NaN;
}

/** "2025-03-01 09:05" in local time. */
export function triggerText(ms: number): string {
  const d = new Date(ms);
  return `${toDateKey(d)} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

/** The fields a recognition fills in, as they were before it. */
interface ChosenFields {
  trigger: TriggerFields;
  rule: string;
  countText: string;
}

export interface ReminderPanelProps {
  onClose: () => void;
  /** The clock; the real one unless a test hands in its own. */
  now?: () => number;
}

export function ReminderPanel({ onClose, now = Date.now }: ReminderPanelProps) {
  // The panel lists the reminders of every workspace: they ring whichever one is shown.
  const reminders = useReminderStore((s) => s.reminders);
  const smartParse = useDisplaySettings((s) => s.settings.smartParse);
  const [trigger, setTrigger] = useState<TriggerFields>(() =>
    fieldsAt(Math.floor(now() / MINUTE_MS) * MINUTE_MS + MINUTE_MS),
  );
  const [rule, setRule] = useState('');
  const [countText, setCountText] = useState('');
  const [advanceDays, setAdvanceDays] = useState<number[]>([]);
  const [customDay, setCustomDay] = useState('');
  const [content, setContent] = useState('');
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  const workspace = useWorkspaceChoice();
  const [, setTick] = useState(0);

  useEffect(() => {
    void useReminderStore.getState().fetchAll();
  }, []);

  // Rows turn grey as their time passes while the panel stays open.
  useEffect(() => {
    const timer = setInterval(() => setTick((n) => n + 1), 30_000);
    return () => clearInterval(timer);
  }, []);

  const smart = useSmartRecognition<ChosenFields>({
    text: content,
    setText: setContent,
    enabled: smartParse,
    today: () => toDateKey(new Date(now())),
    capture: () => ({ trigger, rule, countText }),
    apply: (result, before) => {
      setTrigger((t) => {
        const next = { ...t };
        if (result.date && result.date !== before?.date) next.date = result.date;
        if (result.time && result.time !== before?.time) {
          const [h, m] = result.time.split(':').map(Number) as [number, number];
          next.hour = h;
          next.minute = m;
        }
        return next;
      });
      if (result.rule && result.rule !== before?.rule) {
        setRule(result.rule);
        setCountText('');
      }
    },
    restore: (previous) => {
      setTrigger(previous.trigger);
      setRule(previous.rule);
      setCountText(previous.countText);
    },
  });
  const recognition = smart.recognition;
  const undoRecognition = smart.undo;

  const toggleDay = (d: number) =>
    setAdvanceDays((days) =>
      days.includes(d) ? days.filter((x) => x !== d) : [...days, d].sort((a, b) => a - b),
    );

  const onCustomDayKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    const text = customDay.trim();
    const d = Number(text);
    if (text === '' || !Number.isInteger(d) || d < 1 || d > 30) return;
    setAdvanceDays((days) => (days.includes(d) ? days : [...days, d].sort((a, b) => a - b)));
    setCustomDay('');
  };

  const onCountChange = (text: string) => {
    if (text.trim() === '') return setCountText('');
    const n = Math.floor(Number(text));
    setCountText(Number.isFinite(n) ? String(Math.max(1, n)) : '');
  };

  const add = async () => {
    if (saving) return;
    const text = content.trim();
    if (text === '') return setError('请填写提醒内容');
    const at = momentOf(trigger);
    if (!Number.isFinite(at)) return setError('请选择有效的提醒时间');
    if (at <= now()) return setError('提醒时间需要晚于当前时间');
    setError('');
    setSaving(true);
    try {
      await useReminderStore.getState().create({
        content: text,
        trigger_at: at,
        recurrence: rule,
        count: rule !== '' && countText !== '' ? Number(countText) : null,
        advance_days: advanceDays,
        ...workspace.chosen,
      });
      setContent('');
      setRule('');
      setCountText('');
      setAdvanceDays([]);
      setCustomDay('');
      smart.clear();
    } catch (e) {
      setError(serviceErrorText(e));
    } finally {
      setSaving(false);
    }
  };

  const sorted = [...reminders].sort((a, b) => a.trigger_at - b.trigger_at);
  const texts = reminderRowTexts(sorted);
  const current = now();

  return (
    <Panel title="闹铃提醒" onClose={onClose} size="md">
      <div className="reminder-form">
        <fieldset className="reminder-field">
          <legend>提醒时间（本地时区）</legend>
          <div className="reminder-time">
            <input
              type="date"
              className="reminder-input"
              aria-label="提醒日期"
              value={trigger.date}
              onChange={(e) => setTrigger({ ...trigger, date: e.target.value })}
            />
            <ClockList
              label="小时"
              unit="时"
              count={24}
              value={trigger.hour}
              onChange={(hour) => setTrigger({ ...trigger, hour })}
            />
            <ClockList
              label="分钟"
              unit="分"
              count={60}
              value={trigger.minute}
              onChange={(minute) => setTrigger({ ...trigger, minute })}
            />
          </div>
        </fieldset>

        <div className="reminder-field">
          <span className="reminder-label">重复</span>
          <RulePicker value={rule} onChange={setRule} anchor={trigger.date} />
          {rule !== '' && (
            <input
              type="number"
              min={1}
              className="reminder-input"
              aria-label="重复次数"
              placeholder="重复次数（留空=无限）"
              value={countText}
              onChange={(e) => onCountChange(e.target.value)}
            />
          )}
        </div>

        <div className="reminder-field">
          <span className="reminder-label" id="reminder-advance-label">
            提前提醒
          </span>
          <div className="reminder-advance" role="group" aria-labelledby="reminder-advance-label">
            {PRESET_ADVANCE_DAYS.map((d) => (
              <button
                key={d}
                type="button"
                className="reminder-toggle"
                aria-pressed={advanceDays.includes(d)}
                onClick={() => toggleDay(d)}
              >
                {`提前 ${d} 天`}
              </button>
            ))}
            <input
              type="number"
              min={1}
              max={30}
              className="reminder-input reminder-advance__custom"
              aria-label="自定义提前天数"
              placeholder="自定义"
              value={customDay}
              onChange={(e) => setCustomDay(e.target.value)}
              onKeyDown={onCustomDayKey}
            />
            {advanceDays
              .filter((d) => !(PRESET_ADVANCE_DAYS as readonly number[]).includes(d))
              .map((d) => (
                <button
                  key={d}
                  type="button"
                  className="reminder-chip"
                  aria-label={`取消提前 ${d} 天`}
                  onClick={() => toggleDay(d)}
                >
                  {`提前 ${d} 天 ×`}
                </button>
              ))}
          </div>
        </div>

        <label className="reminder-field">
          <span className="reminder-label">提醒内容</span>
          <textarea
            className="reminder-input reminder-content"
            maxLength={REMINDER_CONTENT_LENGTH}
            rows={3}
            placeholder="到了时间要提醒你什么？（支持「明天9点」智能识别）"
            value={content}
            onChange={(e) => setContent(e.target.value)}
          />
        </label>
        {recognition && (
          <div className="reminder-recognised">
            <span className="reminder-chip reminder-chip--static">
              {recognition.result.rule ? '已识别时间和重复' : '已识别时间'}
            </span>
            <button type="button" className="ui-button" onClick={undoRecognition}>
              撤销
            </button>
          </div>
        )}

        <WorkspaceSelect value={workspace.value} onChange={workspace.setValue} />

        {error && (
          <p className="reminder-error" role="alert">
            {error}
          </p>
        )}
        <button
          type="button"
          className="ui-button ui-button--primary"
          disabled={saving}
          onClick={() => void add()}
        >
          {saving ? '保存中…' : '添加提醒'}
        </button>
      </div>

      <section className="reminder-list" aria-labelledby="reminder-list-title">
        <h3 id="reminder-list-title" className="reminder-list__title">
          已设提醒
        </h3>
        {sorted.length === 0 ? (
          <p className="reminder-empty">还没有提醒</p>
        ) : (
          <ul className="reminder-rows">
            {sorted.map((r, i) => (
              <ReminderRow
                key={r.id}
                reminder={r}
                past={r.trigger_at <= current}
                repeat={texts[i]?.repeat ?? ''}
                advance={texts[i]?.advance ?? ''}
                onError={setError}
              />
            ))}
          </ul>
        )}
      </section>
    </Panel>
  );
}

/** A list of the numbers 0 … count − 1, each zero-padded and followed by its unit. */
function ClockList({
  label,
  unit,
  count,
  value,
  onChange,
}: {
  label: string;
  unit: string;
  count: number;
  value: number;
  onChange: (value: number) => void;
}) {
  return (
    <select
      className="reminder-input"
      aria-label={label}
      value={value}
      onChange={(e) => onChange(Number(e.target.value))}
    >
      {Array.from({ length: count }, (_, n) => (
        <option key={n} value={n}>
          {`${pad(n)} ${unit}`}
        </option>
      ))}
    </select>
  );
}

interface ReminderRowProps {
  reminder: Reminder;
  past: boolean;
  repeat: string;
  advance: string;
  onError: (message: string) => void;
}

function ReminderRow({ reminder, past, repeat, advance, onError }: ReminderRowProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const editor = useRef<HTMLTextAreaElement>(null);

  // The editor grows with its text.
  useEffect(() => {
    const area = editor.current;
    if (!area) return;
    area.style.height = 'auto';
    area.style.height = `${area.scrollHeight}px`;
  }, [draft]);

  const save = async () => {
    if (draft === null || saving) return;
    const text = draft.trim();
    if (text === '') return;
    if (text === reminder.content) return setDraft(null);
    setSaving(true);
    try {
      await useReminderStore.getState().update(reminder.id, {
        content: text,
        trigger_at: reminder.trigger_at,
        recurrence: reminder.recurrence,
        count: reminder.count,
        sub_account_id: reminder.sub_account_id,
      });
      setDraft(null);
    } catch (e) {
      onError(serviceErrorText(e));
    } finally {
      setSaving(false);
    }
  };

  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      void save();
    } else if (e.key === 'Escape') {
      // The panel itself closes on Escape; here it only ends the correction.
      e.preventDefault();
      e.stopPropagation();
      setDraft(null);
    }
  };

  const details = [triggerText(reminder.trigger_at), repeat, advance].filter(Boolean).join(' · ');

  return (
    <li className="reminder-row">
      <span className={past ? 'reminder-bell reminder-bell--past' : 'reminder-bell'}>
        <BellIcon />
      </span>
      <div className="reminder-row__body">
        {draft === null ? (
          <p
            className={
              past ? 'reminder-row__content reminder-row__content--past' : 'reminder-row__content'
            }
          >
            {reminder.content}
          </p>
        ) : (
          <textarea
            ref={editor}
            className="reminder-input reminder-row__editor"
            aria-label="提醒内容"
            maxLength={REMINDER_CONTENT_LENGTH}
            rows={1}
            value={draft}
            onChange={(e) => setDraft(e.target.value)}
            onKeyDown={onKey}
            autoFocus
          />
        )}
        <p className="reminder-row__details">{details}</p>
      </div>
      <div className="reminder-row__actions">
        {draft === null ? (
          <>
            <button type="button" className="ui-button" onClick={() => setDraft(reminder.content)}>
              修改
            </button>
            <button
              type="button"
              className="ui-button ui-button--danger"
              onClick={() =>
                void useReminderStore
                  .getState()
                  .remove(reminder.id)
                  .catch(() => undefined)
              }
            >
              删除
            </button>
          </>
        ) : (
          <>
            <button
              type="button"
              className="ui-button ui-button--primary"
              disabled={saving || draft.trim() === ''}
              onClick={() => void save()}
            >
              保存
            </button>
            <button type="button" className="ui-button" onClick={() => setDraft(null)}>
              取消
            </button>
          </>
        )}
      </div>
    </li>
  );
}
