// @vitest-environment jsdom
// The "番茄钟" panel over the real timer, task and focus stores.
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import type { FocusDay } from '../store';
import { useTaskStore } from '../tasks/taskStore';
import { dialogTestEnvironment } from '../tasks/testDatabase';
import { taskRecord } from '../tasks/testTasks';
import { fakeWindowWidth } from '../shell/ui/testMedia';
import type { AmbiencePlayer } from './ambientPlayer';
import {
  AMBIENCE_AUTO_KEY,
  AMBIENCE_KEY,
  FOCUS_CONFIG_KEY,
  useAmbienceSettings,
} from './focusSettings';
import { useFocusStore } from './focusStore';
import { useFocusTimer } from './focusTimer';
import { FocusPanel } from './FocusPanel';
import { focusTestEnvironment } from './testFocus';

const TODAY = '2025-03-13';
const NINE = new Date(2025, 2, 13, 9, 0).getTime();
dialogTestEnvironment();
const env = focusTestEnvironment();

function focusDay(id: string, date: string, starts: number[], user = 'u1'): FocusDay {
  return {
    id,
    user_id: user,
    date,
    sessions: starts.map((s) => ({ s, m: 25, t: null })),
    created_at: 1,
    updated_at: 1,
    deleted_at: null,
    sub_account_id: null,
  };
}

let player: AmbiencePlayer & {
  play: Mock<AmbiencePlayer['play']>;
  stop: Mock<AmbiencePlayer['stop']>;
};
beforeEach(() => {
  env.clock.now = NINE;
  player = {
    play: vi.fn<AmbiencePlayer['play']>(),
    stop: vi.fn<AmbiencePlayer['stop']>(),
    current: () => null,
    setVolume: (v) => void useAmbienceSettings.getState().setVolume(v),
  };
  useFocusStore.getState().hydrate([
    // Two devices' records of today, and one of yesterday.
    focusDay('a', TODAY, [1, 2]),
    focusDay('b', TODAY, [3], 'u2'),
    focusDay('c', '2025-03-12', [4, 5, 6]),
  ]);
});

function open() {
  const onClose = vi.fn();
  render(<FocusPanel onClose={onClose} player={player} />);
  return { onClose, dialog: screen.getByRole('dialog', { name: '番茄钟' }) };
}

const button = (name: string) => screen.queryByRole('button', { name });
const phaseChip = () => document.querySelector('.focus-chip')!.textContent;
/** The ambience chips; the panel's own "关闭" closes it. */
const ambienceChip = (name: string) =>
  within(screen.getByRole('group', { name: '白噪音（专注时自动播放）' })).getByRole('button', {
    name,
  });
const timer = () => useFocusTimer.getState();

describe('FocusPanel', () => {
  it('shows the idle timer, today’s count and the durations', () => {
    open();
    expect(phaseChip()).toBe('准备专注');
    expect(document.querySelectorAll('.focus-dot--on')).toHaveLength(0);
    expect(screen.getByRole('timer').textContent).toBe('25:00');
    expect(screen.getByText('今日已完成 3 个番茄')).toBeTruthy();
    expect(screen.getByText('25/5/15 分钟')).toBeTruthy();
    expect(screen.getByText('关闭面板后计时继续，到点会通知你。')).toBeTruthy();
    expect(button('开始专注')).toBeTruthy();
    for (const name of ['暂停', '继续', '跳过', '重置']) expect(button(name)).toBeNull();
    expect(screen.queryByText(/正在专注：/)).toBeNull();
  });

  it('runs, pauses and resumes, repainting the clock and the round dots', async () => {
    useFocusTimer.setState({ focusRound: 5 });
    open();
    expect(document.querySelectorAll('.focus-dot--on')).toHaveLength(1);
    fireEvent.click(button('开始专注')!);
    expect(phaseChip()).toBe('专注中');
    expect(button('开始专注')).toBeNull();
    expect([button('暂停'), button('跳过'), button('重置')]).not.toContain(null);
    env.clock.now = NINE + 61_500;
    await waitFor(() => expect(screen.getByRole('timer').textContent).toBe('23:59'));

    fireEvent.click(button('暂停')!);
    expect(button('暂停')).toBeNull();
    fireEvent.click(button('继续')!);
    expect(timer().endsAt).toBe(NINE + 25 * 60_000);
    fireEvent.click(button('跳过')!);
    expect(phaseChip()).toBe('小憩');
    fireEvent.click(button('重置')!);
    expect(phaseChip()).toBe('准备专注');
    expect(document.querySelectorAll('.focus-dot--on')).toHaveLength(0);
  });

  it.each([
    ['chosen with autoplay', { [AMBIENCE_KEY]: 'rain' }, ['rain', 'rain']],
    ['chosen without autoplay', { [AMBIENCE_KEY]: 'rain', [AMBIENCE_AUTO_KEY]: '0' }, []],
    ['not chosen', {}, []],
  ])('plays the ambience on start and resume when %s', (_, stored, played) => {
    env.freshDevice(stored);
    open();
    fireEvent.click(button('开始专注')!);
    fireEvent.click(button('暂停')!);
    fireEvent.click(button('继续')!);
    expect(player.play.mock.calls.map((c) => c[0])).toEqual(played);
  });

  it('does not play on resuming a break', () => {
    env.freshDevice({ [AMBIENCE_KEY]: 'waves' });
    open();
    fireEvent.click(button('开始专注')!);
    fireEvent.click(button('跳过')!);
    fireEvent.click(button('暂停')!);
    fireEvent.click(button('继续')!);
    expect(player.play.mock.calls).toEqual([['waves']]);
  });

  it('offers today’s first 20 open tasks of every workspace and links one', () => {
    const tasks = [
      taskRecord('done', { date: TODAY, content: '已完成的', completed: true }),
      taskRecord('other', { date: TODAY, content: '别的空间', sub_account_id: 'w9' }),
      ...Array.from({ length: 21 }, (_, i) =>
        taskRecord(`t${i}`, { date: TODAY, content: `任务${i}`, sort_order: i + 1 }),
      ),
      taskRecord('tomorrow', { date: '2025-03-14', content: '明天的' }),
    ];
    act(() => useTaskStore.getState().hydrate(tasks));
    open();
    const list = screen.getByLabelText('关联任务（可选，专注记录会带上）') as HTMLSelectElement;
    const options = within(list)
      .getAllByRole('option')
      .map((o) => o.textContent);
    expect(options).toHaveLength(21);
    expect(options[0]).toBe('不关联');
    expect(options).toContain('别的空间');
    expect(options).not.toContain('已完成的');
    expect(options).not.toContain('明天的');

    fireEvent.change(list, { target: { value: 't3' } });
    expect(timer()).toMatchObject({ taskId: 't3', taskContent: '任务3' });
    expect(screen.getByText('正在专注：任务3')).toBeTruthy();
    fireEvent.change(list, { target: { value: '' } });
    expect(timer()).toMatchObject({ taskId: null, taskContent: null });
    expect(screen.queryByText(/正在专注：/)).toBeNull();
  });

  it('stores the ambience choice, starting it only in a running focus period, and 关闭 stops it', () => {
    open();
    const chip = ambienceChip;
    expect(chip('关闭').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(chip('雨声'));
    expect(env.items.get(AMBIENCE_KEY)).toBe('rain');
    expect(chip('雨声').getAttribute('aria-pressed')).toBe('true');
    expect(player.play).not.toHaveBeenCalled();
    fireEvent.click(button('开始专注')!);
    player.play.mockClear();
    fireEvent.click(chip('篝火'));
    expect(player.play.mock.calls).toEqual([['fire']]);
    fireEvent.click(chip('关闭'));
    expect(player.stop).toHaveBeenCalled();
    expect(env.items.has(AMBIENCE_KEY)).toBe(false);
  });

  it('sets the volume from the slider and stores the autoplay box at once', () => {
    env.freshDevice({ 'calendar.pomodoro.ambienceVolume': '0.254' });
    open();
    const slider = screen.getByLabelText('音量') as HTMLInputElement;
    expect(slider.value).toBe('25');
    fireEvent.change(slider, { target: { value: '70' } });
    expect(useAmbienceSettings.getState().volume).toBe(0.7);
    expect((screen.getByLabelText('音量') as HTMLInputElement).value).toBe('70');

    const box = screen.getByLabelText('专注开始自动播放') as HTMLInputElement;
    expect(box.checked).toBe(true);
    fireEvent.click(box);
    expect(env.items.get(AMBIENCE_AUTO_KEY)).toBe('0');
    fireEvent.click(box);
    expect(env.items.get(AMBIENCE_AUTO_KEY)).toBe('1');
  });

  it('starts a fresh device’s volume at 60', () => {
    open();
    expect((screen.getByLabelText('音量') as HTMLInputElement).value).toBe('60');
  });

  it.each([
    ['a whole number', '50', 50],
    ['a fraction, rounded', '12.6', 13],
    ['0', '0', 25],
    ['121', '121', 25],
    ['an empty field', '', 25],
  ])('applies a focus duration of %s only when it is 1 to 120', (_, typed, shown) => {
    open();
    const field = screen.getByLabelText('专注') as HTMLInputElement;
    fireEvent.change(field, { target: { value: typed } });
    expect(field.value).toBe(String(shown));
    expect(timer().config.focusMin).toBe(shown);
    expect(screen.getByText(`${shown}/5/15 分钟`)).toBeTruthy();
    if (shown !== 25) expect(JSON.parse(env.items.get(FOCUS_CONFIG_KEY)!).focusMin).toBe(shown);
    else expect(env.items.has(FOCUS_CONFIG_KEY)).toBe(false);
  });

  it('sets the break durations from their own fields', () => {
    open();
    fireEvent.change(screen.getByLabelText('小憩'), { target: { value: '10' } });
    fireEvent.change(screen.getByLabelText('长休息'), { target: { value: '30' } });
    expect(timer().config).toEqual({ focusMin: 25, breakMin: 10, longBreakMin: 30 });
  });

  it.each([
    [1280, 'ui-modal--center'],
    [400, 'ui-modal--sheet'],
  ])('at %i px wide is a %s, and its close button closes it', (width, placement) => {
    const media = fakeWindowWidth(width);
    try {
      const { onClose, dialog } = open();
      expect(dialog.className).toContain(placement);
      fireEvent.click(
        within(dialog.querySelector('header')!).getByRole('button', { name: '关闭' }),
      );
      expect(onClose).toHaveBeenCalled();
    } finally {
      media.restore();
    }
  });
});
