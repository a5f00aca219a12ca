// "日历显示": fonts, colours, visible weeks and rest days of the calendar. Every control applies
// at once; there is nothing to confirm.
import { useId } from 'react';
import { WEEKDAYS_MONDAY_FIRST } from '../../calendar/weekdays';
import { ColorField, Panel, Select, Slider, Switch, type SelectOption } from '../ui';
import type { CalendarFont } from './displaySettings';
import { useDisplaySettings } from './useDisplaySettings';
import './settings.css';

const FONT_OPTIONS: readonly SelectOption<CalendarFont>[] = [
  { value: 'system', label: '系统默认' },
  { value: 'serif', label: '衬线字体' },
  { value: 'monospace', label: '等宽字体' },
];

const WEEK_OPTIONS: readonly SelectOption<number>[] = [
  { value: 0, label: '整月' },
  { value: 1, label: '只看 1 周' },
  { value: 2, label: '只看 2 周' },
  { value: 3, label: '只看 3 周' },
  { value: 4, label: '只看 4 周' },
];

/**
 * The list offers up to four weeks but a stored record may hold up to eight; such a value is
 * listed too, or the list would show "整月" for a calendar that is not showing the whole month.
 */
function weekOptions(weeks: number): readonly SelectOption<number>[] {
  return WEEK_OPTIONS.some((o) => o.value === weeks)
    ? WEEK_OPTIONS
    : [...WEEK_OPTIONS, { value: weeks, label: `只看 ${weeks} 周` }];
}

const px = (value: number) => `${value}px`;

export function CalendarDisplayDialog({ onClose }: { onClose: () => void }) {
  const settings = useDisplaySettings((s) => s.settings);
  const update = useDisplaySettings((s) => s.updateDisplaySettings);
  const reset = useDisplaySettings((s) => s.resetDisplaySettings);
  const restDaysLabelId = useId();
  const { restDays } = settings;

  const toggleRestDay = (day: number) => {
    update({
      restDays: restDays.includes(day) ? restDays.filter((d) => d !== day) : [...restDays, day],
    });
  };

  return (
    <Panel
      title="日历显示"
      onClose={onClose}
      footer={
        <>
          <button type="button" className="ui-button" onClick={() => reset()}>
            恢复默认
          </button>
          <button type="button" className="ui-button ui-button--primary" onClick={onClose}>
            完成
          </button>
        </>
      }
    >
      <Select
        label="日历字体"
        value={settings.calendarFont}
        options={FONT_OPTIONS}
        onChange={(calendarFont) => update({ calendarFont })}
      />
      <Slider
        label="日历字号"
        min={10}
        max={22}
        value={settings.calendarFontSize}
        formatValue={px}
        onChange={(calendarFontSize) => update({ calendarFontSize })}
      />
      <ColorField
        label="日历颜色"
        value={settings.calendarColor}
        onChange={(calendarColor) => update({ calendarColor })}
      />
      <Slider
        label="单元格字号"
        min={9}
        max={18}
        value={settings.cellFontSize}
        formatValue={px}
        onChange={(cellFontSize) => update({ cellFontSize })}
      />
      <ColorField
        label="单元格文字颜色"
        value={settings.cellFontColor}
        onChange={(cellFontColor) => update({ cellFontColor })}
      />
      <Select
        label="显示行数"
        value={settings.weeks}
        options={weekOptions(settings.weeks)}
        onChange={(weeks) => update({ weeks })}
      />
      <Switch
        label="隐藏休息日"
        checked={settings.hideRestDays}
        onChange={(hideRestDays) => update({ hideRestDays })}
      />
      <Switch
        label="法定节假日标记"
        checked={settings.showHolidays}
        onChange={(showHolidays) => update({ showHolidays })}
      />
      {settings.hideRestDays && (
        <div className="settings-rest-days" role="group" aria-labelledby={restDaysLabelId}>
          <p id={restDaysLabelId} className="settings-rest-days__label">
            每周休息日（勾选的列将被隐藏）
          </p>
          <div className="settings-rest-days__buttons">
            {WEEKDAYS_MONDAY_FIRST.map(({ dayOfWeek, short }) => {
              const lit = restDays.includes(dayOfWeek);
              return (
                <button
                  key={dayOfWeek}
                  type="button"
                  className="settings-day"
                  aria-pressed={lit}
                  // Hiding the seventh day would leave a calendar without a single column.
                  disabled={!lit && restDays.length >= 6}
                  onClick={() => toggleRestDay(dayOfWeek)}
                >
                  {short}
                </button>
              );
            })}
          </div>
          <p className="settings-note">至少保留 1 列；清空将回落为周六、周日。</p>
        </div>
      )}
      <p className="settings-note">为保证白底日历可读性，过浅的颜色不会保存。</p>
    </Panel>
  );
}
