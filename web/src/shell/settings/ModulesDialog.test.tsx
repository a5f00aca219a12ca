// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DISPLAY_SETTINGS_KEY, type DisplaySettings } from './displaySettings';
import { ModulesDialog } from './ModulesDialog';
import { memorySettingsStorage } from './storage';
import { resetDisplaySettingsForTests, useDisplaySettings } from './useDisplaySettings';

function start(stored: Partial<DisplaySettings> = {}) {
  resetDisplaySettingsForTests(
    memorySettingsStorage({ [DISPLAY_SETTINGS_KEY]: JSON.stringify(stored) }),
  );
  const onClose = vi.fn();
  render(<ModulesDialog onClose={onClose} />);
  return { onClose };
}

const settings = () => useDisplaySettings.getState().settings;
const description = (element: HTMLElement) =>
  (element.getAttribute('aria-describedby') ?? '')
    .split(' ')
    .map((id) => document.getElementById(id)?.textContent)
    .join(' ');

afterEach(cleanup);

describe('功能模块', () => {
  it.each<[string, string, keyof DisplaySettings, boolean]>([
    ['提醒', '顶部栏入口与到点通知', 'showReminder', false],
    ['笔记', '顶部栏入口与笔记页', 'showNotes', false],
    ['课程表', '顶部栏入口与课程表页', 'showTimetable', false],
    ['习惯打卡', '格子徽标、日程打卡与习惯管理', 'showHabits', false],
    ['智能识别日期时间', '输入「明天下午3点 开会」自动识别日期与时刻', 'smartParse', true],
    ['每日摘要通知', '当天首次打开时推送今日任务 / 提醒 / 纪念日一览', 'dailyDigest', false],
  ])('the switch %s (%s) toggles %s', (label, note, key, initially) => {
    start();
    const control = screen.getByRole('switch', { name: label });
    expect(description(control)).toBe(note);
    expect(control.getAttribute('aria-checked')).toBe(String(initially));
    fireEvent.click(control);
    expect(settings()[key]).toBe(!initially);
    fireEvent.click(control);
    expect(settings()[key]).toBe(initially);
  });

  it('explains the switches and closes on 完成', () => {
    const { onClose } = start();
    expect(
      screen.getByText(
        '勾选后才会在日历页展示对应入口；未开启的模块不展示，且直达网址也会跳回日历。',
      ),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '完成' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('shows the digest time only while the daily digest is on', () => {
    start({ digestTime: '07:30' });
    expect(screen.queryByLabelText('每日摘要推送时间')).toBeNull();
    fireEvent.click(screen.getByRole('switch', { name: '每日摘要通知' }));
    const time = screen.getByLabelText('每日摘要推送时间') as HTMLInputElement;
    expect(screen.getByText('推送时间')).toBeTruthy();
    expect(time.value).toBe('07:30');

    fireEvent.change(time, { target: { value: '21:15' } });
    expect(settings().digestTime).toBe('21:15');
    fireEvent.change(time, { target: { value: '' } });
    expect(settings().digestTime).toBe('21:15');
    expect(time.value).toBe('21:15');

    fireEvent.click(screen.getByRole('switch', { name: '每日摘要通知' }));
    expect(screen.queryByLabelText('每日摘要推送时间')).toBeNull();
  });
});
