// "新建倒数日" / "编辑倒数日": name, calendar, target day, rules, category and colour of one
// countdown day, and, for one that exists, its photo. The record is written through the
// countdown-day store; the photo goes straight to this device's database, at once, since it is
// no part of the synchronised record.
import { useEffect, useRef, useState, type ChangeEvent } from 'react';
import { toDateKey } from '../core';
import type { Anniversary, AnniversaryCategory } from '../store';
import { Icon, Panel } from '../shell/ui';
import { useUiPanels } from '../shell/uiPanels';
import { serviceErrorText } from '../sync/serviceClient';
import { useWorkspaceChoice, WorkspaceSelect } from '../workspaces/WorkspaceSelect';
import { AnniversaryDatePicker } from './AnniversaryDatePicker';
import {
  PHOTO_READ_FAILED,
  loadAnniversaryPhoto,
  readAnniversaryPhoto,
  removeAnniversaryPhoto,
  storeAnniversaryPhoto,
  type PhotoReader,
} from './anniversaryPhoto';
import { DEFAULT_ANNIVERSARY_COLOR, useAnniversaryStore } from './anniversaryStore';
import { anniversaryCategories, ANNIVERSARY_SWATCHES, categoryInfo } from './categories';
import './editor.css';

export const MAX_ANNIVERSARY_TITLE = 100;

const COUNTUP = 'countup';
const MONTHLY = 'monthly';

const RULE_CHOICES: readonly { rule: string; label: string; hint: string }[] = [
  { rule: MONTHLY, label: '整月', hint: '每月同一天提醒' },
  { rule: 'hundred_day', label: '百天', hint: '每满 100 天提醒' },
  { rule: 'yearly', label: '整年', hint: '每年周年提醒' },
];

export const LUNAR_MONTHLY_TIP = '农历月长 29/30 天浮动，不支持整月提醒';

type CalendarKind = 'solar' | 'lunar';

export interface AnniversaryEditorProps {
  /** The countdown day to edit, or null for a new one. */
  anniversary: Anniversary | null;
  onClose: () => void;
  /** Today's date key; the local day unless given. */
  today?: () => string;
  /** Turns the chosen picture file into the data URL to store; the browser's canvas unless given. */
  readPhoto?: PhotoReader;
}

const localToday = () => toDateKey(new Date());

function PhotoRow({
  id,
  readPhoto,
  onError,
}: {
  id: string;
  readPhoto: PhotoReader;
  onError: (text: string) => void;
}) {
  const [photo, setPhoto] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);
  // Set once the user has changed the photo, so a late first load does not undo the change.
  const changed = useRef(false);

  useEffect(() => {
    let live = true;
    void loadAnniversaryPhoto(id).then((stored) => {
      if (live && !changed.current) setPhoto(stored);
    });
    return () => {
      live = false;
    };
  }, [id]);

  const upload = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    // The same file chosen again must still fire a change.
    e.target.value = '';
    if (!file) return;
    setBusy(true);
    onError('');
    try {
      const dataUrl = await readPhoto(file);
      await storeAnniversaryPhoto(id, dataUrl);
      changed.current = true;
      setPhoto(dataUrl);
    } catch {
      onError(PHOTO_READ_FAILED);
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    setBusy(true);
    try {
      await removeAnniversaryPhoto(id);
      changed.current = true;
      setPhoto(null);
    } catch {
      // The photo stays shown, as it stays stored.
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="ann-editor__photo">
      {photo ? (
        <img className="ann-editor__thumb" src={photo} alt="倒数日照片" />
      ) : (
        <span className="ann-editor__thumb ann-editor__thumb--empty">
          <Icon size={22}>
            <rect x="3" y="5" width="18" height="14" rx="2" />
            <circle cx="9" cy="10" r="1.6" />
            <path d="M4 17l5-5 4 4 2.5-2.5L20 17" />
          </Icon>
        </span>
      )}
      <div className="ann-editor__photo-text">
        <div className="ann-editor__photo-buttons">
          <button
            type="button"
            className="ui-button"
            disabled={busy}
            onClick={() => fileInput.current?.click()}
          >
            {photo ? '更换照片' : '上传照片'}
          </button>
          {photo && (
            <button
              type="button"
              className="ui-button ann-editor__danger-text"
              disabled={busy}
              onClick={() => void remove()}
            >
              删除
            </button>
          )}
        </div>
        <span className="ann-editor__hint">照片仅存本机，用于分享卡照片模板</span>
      </div>
      <input
        ref={fileInput}
        type="file"
        accept="image/*"
        hidden
        aria-label="选择照片"
        onChange={(e) => void upload(e)}
      />
    </div>
  );
}

export function AnniversaryEditor({
  anniversary,
  onClose,
  today = localToday,
  readPhoto = readAnniversaryPhoto,
}: AnniversaryEditorProps) {
  const [title, setTitle] = useState(anniversary?.title ?? '');
  const [calendar, setCalendar] = useState<CalendarKind>(
    anniversary?.calendar === 'lunar' ? 'lunar' : 'solar',
  );
  const [date, setDate] = useState<string | null>(anniversary?.target_date || null);
  const [rules, setRules] = useState<string[]>(() => [...(anniversary?.rules ?? [])]);
  const [category, setCategory] = useState<AnniversaryCategory>(
    anniversary ? categoryInfo(anniversary.category).value : 'default',
  );
  const [color, setColor] = useState(anniversary?.color ?? DEFAULT_ANNIVERSARY_COLOR);
  const workspace = useWorkspaceChoice(anniversary ? anniversary.sub_account_id : undefined);
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  // Read once: the picker's ring and first month stay put while the editor is open.
  const [todayKey] = useState(today);

  const lunar = calendar === 'lunar';
  const countup = rules.includes(COUNTUP);

  const chooseCalendar = (next: CalendarKind) => {
    setCalendar(next);
    if (next === 'lunar') setRules((current) => current.filter((r) => r !== MONTHLY));
  };

  const toggleRule = (rule: string) =>
    setRules((current) =>
      current.includes(rule) ? current.filter((r) => r !== rule) : [...current, rule],
    );

  const toggleCountup = () => setRules(countup ? [] : [COUNTUP]);

  const chooseCategory = (value: AnniversaryCategory) => {
    setCategory(value);
    setColor(categoryInfo(value).color);
  };

  const save = async () => {
    if (saving) return;
    const name = title.trim();
    if (!name) return setError('请填写倒数日名称');
    if (!date) return setError('请选择目标日期');
    if (rules.length === 0) return setError('请至少选择一种提醒方式');
    setError('');
    setSaving(true);
    const input = {
      title: name,
      target_date: date,
      rules,
      color,
      category,
      calendar,
      ...workspace.chosen,
    };
    try {
      const store = useAnniversaryStore.getState();
      if (anniversary) await store.update(anniversary.id, input);
      else await store.create(input);
      onClose();
    } catch (e) {
      setError(serviceErrorText(e));
      setSaving(false);
    }
  };

  return (
    <Panel
      title={anniversary ? '编辑倒数日' : '新建倒数日'}
      onClose={onClose}
      dismissible={!saving}
      className="ann-editor"
      footer={
        <div className="ann-editor__footer">
          {error && (
            <p className="ann-editor__error" role="alert">
              {error}
            </p>
          )}
          <div className="ann-editor__buttons">
            {anniversary && (
              <button
                type="button"
                className="ui-button"
                onClick={() =>
                  useUiPanels.getState().openHistory({ kind: 'anniversary', id: anniversary.id })
                }
              >
                历史
              </button>
            )}
            <span className="ann-editor__gap" />
            <button
              type="button"
              className="ui-button ui-button--primary"
              disabled={saving}
              onClick={() => void save()}
            >
              {saving ? '保存中…' : '保存'}
            </button>
          </div>
        </div>
      }
    >
      <div className="ann-editor__form">
        <input
          className="ann-editor__input"
          aria-label="倒数日名称"
          placeholder="倒数日名称，如：恋爱纪念"
          maxLength={MAX_ANNIVERSARY_TITLE}
          value={title}
          onChange={(e) => setTitle(e.target.value)}
        />

        <div className="ann-editor__segments" role="group" aria-label="日历">
          {(
            [
              ['solar', '公历'],
              ['lunar', '农历'],
            ] as const
          ).map(([value, label]) => (
            <button
              key={value}
              type="button"
              className={`ann-editor__segment${calendar === value ? ' ann-editor__segment--on' : ''}`}
              aria-pressed={calendar === value}
              onClick={() => chooseCalendar(value)}
            >
              {label}
            </button>
          ))}
        </div>

        <AnniversaryDatePicker value={date} onChange={setDate} lunar={lunar} today={todayKey} />

        <div className="ann-editor__rules" role="group" aria-label="提醒方式">
          {RULE_CHOICES.map(({ rule, label, hint }) => {
            const on = rules.includes(rule);
            const lunarMonthly = rule === MONTHLY && lunar;
            return (
              <button
                key={rule}
                type="button"
                className={`ann-editor__rule${on ? ' ann-editor__rule--on' : ''}`}
                aria-pressed={on}
                disabled={countup || lunarMonthly}
                title={lunarMonthly ? LUNAR_MONTHLY_TIP : undefined}
                onClick={() => toggleRule(rule)}
              >
                <span className="ann-editor__rule-name">{label}</span>
                <span className="ann-editor__rule-hint">{hint}</span>
              </button>
            );
          })}
        </div>
        <button
          type="button"
          className={`ann-editor__rule ann-editor__countup${countup ? ' ann-editor__rule--on' : ''}`}
          aria-pressed={countup}
          onClick={toggleCountup}
        >
          <span className="ann-editor__rule-name">第 N 天</span>
          <span className="ann-editor__rule-hint">
            · 正数累计（从目标日起每天计数，与倒数规则互斥）
          </span>
        </button>

        <div className="ann-editor__field">
          <span className="ann-editor__label">分类</span>
          <div className="ann-editor__choices" role="group" aria-label="分类">
            {anniversaryCategories().map((c) => (
              <button
                key={c.value}
                type="button"
                className={`ann-editor__category${category === c.value ? ' ann-editor__category--on' : ''}`}
                aria-pressed={category === c.value}
                onClick={() => chooseCategory(c.value)}
              >
                <span aria-hidden="true">{c.icon}</span> {c.label}
              </button>
            ))}
          </div>
        </div>

        <div className="ann-editor__field">
          <span className="ann-editor__label">颜色</span>
          <div className="ann-editor__choices" role="group" aria-label="颜色">
            {ANNIVERSARY_SWATCHES.map((swatch) => (
              <button
                key={swatch}
                type="button"
                className={`ann-editor__swatch${color === swatch ? ' ann-editor__swatch--on' : ''}`}
                aria-label={swatch}
                aria-pressed={color === swatch}
                style={{ background: swatch }}
                onClick={() => setColor(swatch)}
              />
            ))}
          </div>
        </div>

        <WorkspaceSelect value={workspace.value} onChange={workspace.setValue} />

        {anniversary && <PhotoRow id={anniversary.id} readPhoto={readPhoto} onError={setError} />}
      </div>
    </Panel>
  );
}
