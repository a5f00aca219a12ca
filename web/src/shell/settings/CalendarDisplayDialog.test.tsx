// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CalendarDisplayDialog } from './CalendarDisplayDialog';
import {
  DEFAULT_DISPLAY_SETTINGS,
  DISPLAY_SETTINGS_KEY,
  type DisplaySettings,
} from './displaySettings';
import { memorySettingsStorage } from './storage';
import { resetDisplaySettingsForTests, useDisplaySettings } from './useDisplaySettings';

let storage = memorySettingsStorage();

function start(stored: Partial<DisplaySettings> = {}) {
  storage = memorySettingsStorage({ [DISPLAY_SETTINGS_KEY]: JSON.stringify(stored) });
  resetDisplaySettingsForTests(storage);
  const onClose = vi.fn();
  render(<CalendarDisplayDialog onClose={onClose} />);
  return { onClose };
}

const settings = () => useDisplaySettings.getState().settings;
const saved = () => JSON.parse(storage.items.get(DISPLAY_SETTINGS_KEY) ?? 'null') as unknown;
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;

beforeEach(() => resetDisplaySettingsForTests(memorySettingsStorage()));
afterEach(cleanup);

describe('日历显示', () => {
  it.each<[string, string, Partial<DisplaySettings>]>([
    ['日历字体', 'serif', { calendarFont: 'serif' }],
    ['日历字号', '18', { calendarFontSize: 18 }],
    ['日历颜色', '#0f766e', { calendarColor: '#0f766e' }],
    ['单元格字号', '16', { cellFontSize: 16 }],
    ['单元格文字颜色', '#1e293b', { cellFontColor: '#1e293b' }],
    ['显示行数', '3', { weeks: 3 }],
  ])('%s applies and saves at once', (label, value, expected) => {
    start();
    fireEvent.change(field(label), { target: { value } });
    const next = { ...DEFAULT_DISPLAY_SETTINGS, ...expected };
    expect(settings()).toEqual(next);
    expect(saved()).toEqual(next);
  });

  it.each<[string, keyof DisplaySettings, boolean]>([
    ['隐藏休息日', 'hideRestDays', true],
    ['法定节假日标记', 'showHolidays', false],
  ])('the switch %s sets %s to %s', (label, key, value) => {
    start();
    const control = screen.getByRole('switch', { name: label });
    expect(control.getAttribute('aria-checked')).toBe(String(!value));
    fireEvent.click(control);
    expect(settings()[key]).toBe(value);
    expect(control.getAttribute('aria-checked')).toBe(String(value));
  });

  it('shows sizes in px and colours in upper case', () => {
    start({ calendarFontSize: 17, cellFontColor: '#0f766e' });
    expect(screen.getByText('17px')).toBeTruthy();
    expect(field('日历字号').getAttribute('aria-valuetext')).toBe('17px');
    expect(screen.getByText('11px')).toBeTruthy();
    expect(screen.getByText('#0F766E')).toBeTruthy();
    fireEvent.change(field('单元格字号'), { target: { value: '9' } });
    expect(screen.getByText('9px')).toBeTruthy();
  });

  it('refuses a colour too light for the white calendar and shows the previous one', () => {
    start({ calendarColor: '#1e293b' });
    fireEvent.change(field('日历颜色'), { target: { value: '#ffff00' } });
    expect(settings().calendarColor).toBe('#1e293b');
    expect(field('日历颜色').value).toBe('#1e293b');
    expect(screen.getByText('#1E293B')).toBeTruthy();
    expect(screen.getByText('为保证白底日历可读性，过浅的颜色不会保存。')).toBeTruthy();
  });

  it('offers the whole month and one to four weeks, and names a stored longer range', () => {
    start({ weeks: 6 });
    const options = Array.from((field('显示行数') as unknown as HTMLSelectElement).options);
    expect(options.map((o) => o.textContent)).toEqual([
      '整月',
      '只看 1 周',
      '只看 2 周',
      '只看 3 周',
      '只看 4 周',
      '只看 6 周',
    ]);
    expect(field('显示行数').value).toBe('6');
    fireEvent.change(field('显示行数'), { target: { value: '0' } });
    expect(settings().weeks).toBe(0);
  });

  describe('rest days', () => {
    const group = () => screen.getByRole('group', { name: '每周休息日（勾选的列将被隐藏）' });
    const day = (label: string) => within(group()).getByRole('button', { name: label });
    const lit = () =>
      within(group())
        .getAllByRole('button')
        .filter((b) => b.getAttribute('aria-pressed') === 'true')
        .map((b) => b.textContent);

    it('are offered only while rest days are hidden, Monday first', () => {
      start();
      expect(screen.queryByRole('group', { name: /每周休息日/ })).toBeNull();
      fireEvent.click(screen.getByRole('switch', { name: '隐藏休息日' }));
      expect(
        within(group())
          .getAllByRole('button')
          .map((b) => b.textContent),
      ).toEqual(['一', '二', '三', '四', '五', '六', '日']);
      expect(lit()).toEqual(['六', '日']);
      expect(within(group()).getByText('至少保留 1 列；清空将回落为周六、周日。')).toBeTruthy();
    });

    it('toggle in place: added at the end, removed keeping the order', () => {
      start({ hideRestDays: true, restDays: [6, 0] });
      fireEvent.click(day('三'));
      expect(settings().restDays).toEqual([6, 0, 3]);
      fireEvent.click(day('一'));
      expect(settings().restDays).toEqual([6, 0, 3, 1]);
      fireEvent.click(day('日'));
      expect(settings().restDays).toEqual([6, 3, 1]);
      expect(lit()).toEqual(['一', '三', '六']);
    });

    it('fall back to Saturday and Sunday when the last one is cleared', () => {
      start({ hideRestDays: true, restDays: [2] });
      fireEvent.click(day('二'));
      expect(settings().restDays).toEqual([0, 6]);
      expect(lit()).toEqual(['六', '日']);
    });

    it('keep at least one day visible', () => {
      start({ hideRestDays: true, restDays: [1, 2, 3, 4, 5] });
      fireEvent.click(day('六'));
      expect(day('日')).toHaveProperty('disabled', true);
      fireEvent.click(day('日'));
      expect(settings().restDays).toEqual([1, 2, 3, 4, 5, 6]);
      fireEvent.click(day('一'));
      expect(day('日')).toHaveProperty('disabled', false);
    });
  });

  it('恢复默认 resets everything, city, hotkey and modules included; 完成 closes', () => {
    const { onClose } = start({
      calendarFontSize: 20,
      weatherCity: { name: '西安', lat: 34.34, lon: 108.94 },
      quickAddHotkey: 'ctrl+shift+d',
      showNotes: true,
      showHabits: true,
      showReminder: true,
      showTimetable: true,
    });
    fireEvent.click(screen.getByRole('button', { name: '恢复默认' }));
    expect(settings()).toEqual(DEFAULT_DISPLAY_SETTINGS);
    expect(saved()).toEqual(DEFAULT_DISPLAY_SETTINGS);
    expect(screen.getByText('14px')).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: '完成' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('leaves everything as it was when the record cannot be saved', () => {
    const failing = memorySettingsStorage();
    failing.setItem = () => {
      throw new DOMException('full', 'QuotaExceededError');
    };
    resetDisplaySettingsForTests(failing);
    render(<CalendarDisplayDialog onClose={() => {}} />);
    fireEvent.change(field('日历字号'), { target: { value: '20' } });
    fireEvent.click(screen.getByRole('switch', { name: '隐藏休息日' }));
    expect(settings()).toEqual(DEFAULT_DISPLAY_SETTINGS);
    expect(field('日历字号').value).toBe('14');
    expect(screen.getByRole('switch', { name: '隐藏休息日' }).getAttribute('aria-checked')).toBe(
      'false',
    );
  });
});
