// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { localDate } from '../../core';
import { initCoreForTests } from '../../core/testCases';
import {
  DISPLAY_SETTINGS_KEY,
  memorySettingsStorage,
  resetDisplaySettingsForTests,
} from '../../shell/settings';
import { fakeWindowWidth, type FakeWindowWidth } from '../../shell/ui/testMedia';
import { ReminderPanel } from './ReminderPanel';
import { useReminderStore } from './reminderStore';
import { REMINDER_SOUND_KEY, soundContext, type SoundPlayer } from './sounds';
import { SoundPicker } from './SoundPicker';
import {
  openTestReminderDatabase,
  reminderRecord,
  type TestReminderDatabase,
} from './testReminders';

// Monday 2025-03-10, half a minute past ten, local time.
const NOW = localDate(2025, 3, 10, 10, 0, 30).getTime();

let t: TestReminderDatabase;
let media: FakeWindowWidth;
beforeAll(initCoreForTests);
beforeEach(() => {
  t = openTestReminderDatabase(NOW);
  media = fakeWindowWidth(1280);
  resetDisplaySettingsForTests(
    memorySettingsStorage({ [DISPLAY_SETTINGS_KEY]: JSON.stringify({ smartParse: true }) }),
  );
});
afterEach(() => {
  cleanup();
  media.restore();
  t.close();
  window.localStorage.clear();
});

const store = () => useReminderStore.getState();
const content = () => screen.getByPlaceholderText(/到了时间要提醒你什么/) as HTMLTextAreaElement;
const addButton = () => screen.getByRole('button', { name: '添加提醒' });
const field = (label: string) =>
  screen.getByLabelText(label) as HTMLInputElement | HTMLSelectElement;
const openPanel = () => render(<ReminderPanel onClose={() => undefined} now={() => t.clock.now} />);
const rowTexts = () =>
  screen
    .queryAllByRole('listitem')
    .map((li) => li.querySelector('.reminder-row__details')?.textContent);

// Rendering the full form is slow on a busy test machine.
describe('ReminderPanel', { timeout: 20_000 }, () => {
  it('refuses an empty text, an invalid time and the current minute, and accepts now plus a minute', async () => {
    openPanel();
    expect([field('提醒日期').value, field('小时').value, field('分钟').value]).toEqual([
      '2025-03-10',
      '10',
      '1',
    ]);
    expect(screen.getByText('还没有提醒')).toBeTruthy();

    fireEvent.click(addButton());
    expect(screen.getByRole('alert').textContent).toBe('请填写提醒内容');

    fireEvent.change(content(), { target: { value: '  开会 ' } });
    fireEvent.change(field('提醒日期'), { target: { value: '' } });
    fireEvent.click(addButton());
    expect(screen.getByRole('alert').textContent).toBe('请选择有效的提醒时间');

    fireEvent.change(field('提醒日期'), { target: { value: '2025-03-10' } });
    fireEvent.change(field('分钟'), { target: { value: '0' } });
    fireEvent.click(addButton());
    expect(screen.getByRole('alert').textContent).toBe('提醒时间需要晚于当前时间');
    expect(store().reminders).toEqual([]);

    fireEvent.change(field('分钟'), { target: { value: '1' } });
    fireEvent.click(addButton());
    await waitFor(() => expect(content().value).toBe(''));
    expect(store().reminders).toHaveLength(1);
    expect(store().reminders[0]).toMatchObject({
      content: '开会',
      trigger_at: NOW + 30_000,
      recurrence: '',
      count: null,
      advance_days: [],
      sub_account_id: null,
    });
    expect(screen.queryByRole('alert')).toBeNull();
    expect(content().value).toBe('');
    expect(field('分钟').value).toBe('1'); // the time stays for the next one
    expect(rowTexts()).toEqual(['2025-03-10 10:01']);
  });

  it('takes "明天9点" out of the text into the time, and 撤销 puts both back', async () => {
    openPanel();
    fireEvent.change(content(), { target: { value: '明天9点 交报告' } });
    await waitFor(() => expect(content().value).toBe('交报告'));
    expect([field('提醒日期').value, field('小时').value, field('分钟').value]).toEqual([
      '2025-03-11',
      '9',
      '0',
    ]);
    expect(screen.getByText('已识别时间')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: '撤销' }));
    expect(content().value).toBe('明天9点 交报告');
    expect([field('提醒日期').value, field('小时').value, field('分钟').value]).toEqual([
      '2025-03-10',
      '10',
      '1',
    ]);
    expect(screen.queryByText('已识别时间')).toBeNull();
  });

  it('goes on recognising after a pause, takes a repeat, and 撤销 puts everything back', async () => {
    openPanel();
    fireEvent.change(content(), { target: { value: '每天' } });
    await waitFor(() => expect(content().value).toBe(''));
    expect(screen.getByRole('option', { name: '每天' }).getAttribute('aria-selected')).toBe('true');
    fireEvent.change(content(), { target: { value: '晚上8点吃药' } });
    await waitFor(() => expect(content().value).toBe('吃药'));
    expect([field('提醒日期').value, field('小时').value, field('分钟').value]).toEqual([
      '2025-03-10',
      '20',
      '0',
    ]);
    expect(screen.getByRole('option', { name: '每天' }).getAttribute('aria-selected')).toBe('true');

    fireEvent.click(screen.getByRole('button', { name: '撤销' }));
    expect(content().value).toBe('每天晚上8点吃药');
    expect(field('小时').value).toBe('10');
    expect(screen.getByRole('option', { name: '不重复' }).getAttribute('aria-selected')).toBe(
      'true',
    );
  });

  it('collects advance days from the toggles and the custom field, refusing 31 and 2.5', async () => {
    openPanel();
    const custom = field('自定义提前天数');
    fireEvent.click(screen.getByRole('button', { name: '提前 7 天' }));
    fireEvent.click(screen.getByRole('button', { name: '提前 1 天' }));
    for (const value of ['14', '31', '2.5', '14']) {
      fireEvent.change(custom, { target: { value } });
      fireEvent.keyDown(custom, { key: 'Enter' });
    }
    expect(screen.getAllByRole('button', { name: /^取消提前/ }).map((b) => b.textContent)).toEqual([
      '提前 14 天 ×',
    ]);
    expect(screen.getByRole('button', { name: '提前 7 天' }).getAttribute('aria-pressed')).toBe(
      'true',
    );

    fireEvent.change(content(), { target: { value: '复查' } });
    fireEvent.click(addButton());
    await waitFor(() => expect(content().value).toBe(''));
    expect(store().reminders[0]!.advance_days).toEqual([1, 7, 14]);
    expect(rowTexts()).toEqual(['2025-03-10 10:01 · 提前 1/7/14 天']);
    expect(screen.queryByRole('button', { name: /^取消提前/ })).toBeNull();
  });

  it('corrects only the text, keeping time, rule, count and advance days; lists by time and deletes', async () => {
    store().hydrate([
      reminderRecord({ id: 'late', content: '晚', trigger_at: NOW + 7_200_000 }),
      reminderRecord({
        id: 'a',
        content: '吃药',
        trigger_at: NOW - 60_000,
        recurrence: 'daily',
        count: 5,
        fired_count: 2,
        advance_days: [3],
      }),
    ]);
    openPanel();
    expect(rowTexts()).toEqual([
      '2025-03-10 09:59 · 每天 · 剩 3 次 · 提前 3 天',
      '2025-03-10 12:00',
    ]);
    const [first] = screen.getAllByRole('listitem');
    fireEvent.click(within(first!).getByRole('button', { name: '修改' }));
    const editor = within(first!).getByLabelText('提醒内容');
    fireEvent.change(editor, { target: { value: '吃药（饭后）' } });
    fireEvent.keyDown(editor, { key: 'Enter' });
    await waitFor(() => expect(within(first!).queryByLabelText('提醒内容')).toBeNull());
    const saved = await t.repo.getRecord('reminder', 'a');
    expect(saved).toMatchObject({
      content: '吃药（饭后）',
      trigger_at: NOW - 60_000,
      recurrence: 'daily',
      count: 5,
      fired_count: 2,
      advance_days: [3],
    });

    fireEvent.click(
      within(screen.getAllByRole('listitem')[1]!).getByRole('button', { name: '删除' }),
    );
    await waitFor(() => expect(store().reminders.map((r) => r.id)).toEqual(['a']));
  });
});

describe('SoundPicker', () => {
  it('stores the chosen sound and shows the default for a stored value it does not know', () => {
    window.localStorage.setItem(REMINDER_SOUND_KEY, 'unknown.mp3');
    const played: string[] = [];
    soundContext.createPlayer = () =>
      ({
        currentTime: 0,
        set src(value: string) {
          played.push(value);
        },
        get src() {
          return played.at(-1) ?? '';
        },
        play: () => Promise.resolve(),
      }) as SoundPlayer;
    render(<SoundPicker onClose={vi.fn()} />);
    const radio = (name: RegExp) => screen.getByRole('radio', { name });
    expect(radio(/气泡叮咚（默认）/).getAttribute('aria-checked')).toBe('true');

    fireEvent.click(radio(/柔和铃声/));
    expect(window.localStorage.getItem(REMINDER_SOUND_KEY)).toBe('soft-bell-ding.mp3');
    expect(radio(/柔和铃声/).textContent).toBe('●柔和铃声');
    expect(radio(/气泡叮咚/).textContent).toBe('○气泡叮咚（默认）');

    act(() => fireEvent.click(screen.getByRole('button', { name: '试听当前选择' })));
    expect(played.at(-1)).toBe('/sounds/soft-bell-ding.mp3');
  });
});
