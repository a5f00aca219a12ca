// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memorySettingsStorage } from './storage';
import { SettingsDialog, SettingsGroup, type SettingsEntry } from './SettingsGroup';
import { resetDisplaySettingsForTests } from './useDisplaySettings';

beforeEach(() => resetDisplaySettingsForTests(memorySettingsStorage()));
afterEach(cleanup);

const ALWAYS = [
  '提醒音',
  '日历显示',
  '功能模块',
  '自动延期',
  '历史记录',
  '数据导出',
  '数据导入',
  '天气',
];

function renderGroup(inHost: boolean, platform: 'desktop' | 'android' | 'web') {
  const onOpen = vi.fn<(entry: SettingsEntry) => void>();
  render(<SettingsGroup inHost={inHost} platform={platform} onOpen={onOpen} />);
  const toggle = screen.getByRole('button', { name: '设置' });
  const entries = () => screen.queryByRole('group', { name: '设置' });
  return { onOpen, toggle, entries };
}

describe('SettingsGroup', () => {
  it.each<[boolean, 'desktop' | 'android' | 'web', string[]]>([
    [true, 'desktop', [...ALWAYS, '版本与更新', '桌面行为']],
    [true, 'android', [...ALWAYS, '版本与更新']],
    [false, 'web', ALWAYS],
  ])('in a host: %s, platform %s, lists %j', (inHost, platform, labels) => {
    const { toggle, entries } = renderGroup(inHost, platform);
    fireEvent.click(toggle);
    expect(
      within(entries()!)
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(labels);
  });

  it('shows and hides its entries', () => {
    const { toggle, entries } = renderGroup(false, 'web');
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    expect(entries()).toBeNull();
    fireEvent.click(toggle);
    expect(toggle.getAttribute('aria-expanded')).toBe('true');
    expect(toggle.getAttribute('aria-controls')).toBe(entries()!.id);
    fireEvent.click(toggle);
    expect(entries()).toBeNull();
  });

  it.each<[string, SettingsEntry]>([
    ['提醒音', 'alarmSound'],
    ['日历显示', 'calendarDisplay'],
    ['数据导入', 'import'],
    ['版本与更新', 'version'],
    ['桌面行为', 'desktop'],
  ])('%s closes the group and asks for its dialog', (label, entry) => {
    const { toggle, entries, onOpen } = renderGroup(true, 'desktop');
    fireEvent.click(toggle);
    fireEvent.click(screen.getByRole('button', { name: label }));
    expect(onOpen).toHaveBeenCalledExactlyOnceWith(entry);
    expect(entries()).toBeNull();
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
  });
});

describe('SettingsDialog', () => {
  it.each<[SettingsEntry, string | null]>([
    ['calendarDisplay', '日历显示'],
    ['modules', '功能模块'],
    ['desktop', '桌面行为'],
    ['weather', null],
    ['alarmSound', null],
  ])('for %s shows %s', (entry, title) => {
    const onClose = vi.fn();
    render(<SettingsDialog entry={entry} onClose={onClose} launchAtLogin={null} />);
    if (title === null) {
      expect(screen.queryByRole('dialog')).toBeNull();
      return;
    }
    screen.getByRole('dialog', { name: title });
    fireEvent.click(screen.getByRole('button', { name: '关闭' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
