// @vitest-environment jsdom
// The first-run guide: its steps and controls, its texts by layout, and the device's mark that
// keeps it from coming back, also for another account and after a failed write.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { memorySettingsStorage, type SettingsStorage } from '../shell/settings';
import { fakeWindowWidth, type FakeWindowWidth } from '../shell/ui/testMedia';
import { FirstRunGuideHost } from './FirstRunGuide';
import { createGuideStore, GUIDE_DONE_KEY } from './guide';

let width: FakeWindowWidth;

beforeEach(() => {
  width = fakeWindowWidth(1400);
});

afterEach(() => {
  cleanup();
  width.restore();
});

const button = (name: string) => screen.getByRole('button', { name });
const title = () => screen.getByRole('heading').textContent;

/** The guide as a new start of the program on a device with this storage would show it. */
function start(storage: SettingsStorage) {
  return render(<FirstRunGuideHost guide={createGuideStore(storage)} />);
}

describe('once per device', () => {
  it.each(['跳过', '开始使用'])('"%s" stores the mark, and no later start shows it', (control) => {
    const storage = memorySettingsStorage();
    start(storage);
    expect(title()).toBe('轻松管理每日任务');
    if (control === '开始使用') {
      fireEvent.click(button('下一步'));
      fireEvent.click(button('下一步'));
    }
    fireEvent.click(button(control));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(storage.items.get(GUIDE_DONE_KEY)).toBe('1');
    cleanup();
    // A restart, or another account signing in here: the same device's storage.
    start(storage);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows it while the mark is anything but "1"', () => {
    start(memorySettingsStorage({ [GUIDE_DONE_KEY]: 'yes' }));
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it('closes even when the mark cannot be written, and shows it at the next start', () => {
    const broken: SettingsStorage = {
      getItem: () => null,
      setItem: () => {
        throw new Error('quota');
      },
    };
    start(broken);
    fireEvent.click(button('跳过'));
    expect(screen.queryByRole('dialog')).toBeNull();
    cleanup();
    start(broken);
    expect(screen.getByRole('dialog')).toBeTruthy();
  });
});

describe('steps', () => {
  it('walks three steps with back and forth, the controls each step offers', () => {
    start(memorySettingsStorage());
    const back = () => screen.getByText<HTMLButtonElement>('上一步');
    expect(back().style.visibility).toBe('hidden');
    expect(screen.queryByRole('button', { name: '开始使用' })).toBeNull();
    fireEvent.click(button('下一步'));
    expect(title()).toBe('倒数每一个重要日子');
    expect(back().style.visibility).toBe('');
    fireEvent.click(back());
    expect(title()).toBe('轻松管理每日任务');
    fireEvent.click(button('下一步'));
    fireEvent.click(button('下一步'));
    expect(title()).toBe('多端同步，数据不丢');
    expect(screen.queryByRole('button', { name: '下一步' })).toBeNull();
    expect(button('跳过')).toBeTruthy();
    expect(button('开始使用')).toBeTruthy();
  });

  it.each([
    {
      w: 1400,
      first: '点击任意日期格，查看与编辑当日任务、提醒与课表；顶栏「倒数日」按钮一键新建。',
      third:
        '登录后数据自动云端同步。Linux 桌面程序可钉在桌面常驻可见，按 Ctrl+K 随时唤起命令面板。',
    },
    {
      w: 800,
      first: '周条带快速选日，当日任务、提醒与课表一览无余。左滑完成任务，下拉刷新同步。',
      third: '登录后数据自动云端同步，支持多设备使用。「加到主屏」即可像独立 App 一样全屏启动。',
    },
  ])('at $w px shows the texts of its layout', ({ w, first, third }) => {
    width.resize(w);
    start(memorySettingsStorage());
    expect(screen.getByText(first)).toBeTruthy();
    fireEvent.click(button('下一步'));
    expect(
      screen.getByText('生日、纪念日、考试自动倒计时，按分类管理，重要日子不再遗漏。'),
    ).toBeTruthy();
    fireEvent.click(button('下一步'));
    expect(screen.getByText(third)).toBeTruthy();
  });

  it('changes its text when the window crosses the layout boundary', () => {
    start(memorySettingsStorage());
    act(() => width.resize(900));
    expect(screen.getByText(/^周条带快速选日/)).toBeTruthy();
  });
});
