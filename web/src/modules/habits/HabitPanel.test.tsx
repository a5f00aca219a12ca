// @vitest-environment jsdom
// The habit panel over the real store and repository, on a fixed day (Wednesday 2025-03-12).
import {
  act,
  cleanup,
  fireEvent,
  getByText,
  queryByLabelText,
  render,
  screen,
  within,
} from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { initCoreForTests } from '../../core/testCases';
import type { Habit } from '../../store';
import { ConfirmHost, resetConfirmForTests } from '../../shell/ui';
import { fakeWindowWidth, type FakeWindowWidth } from '../../shell/ui/testMedia';
import { habitContext, useHabitStore } from './habitStore';
import { HabitPanel } from './HabitPanel';
import { habitRecord, openTestHabitDatabase, type TestHabitDatabase } from './testHabits';

const TODAY = '2025-03-12';
const FIVE_DAYS_BEFORE = ['2025-03-07', '2025-03-08', '2025-03-09', '2025-03-10', '2025-03-11'];

let t: TestHabitDatabase;
let media: FakeWindowWidth;
beforeAll(initCoreForTests);
beforeEach(() => {
  t = openTestHabitDatabase();
  media = fakeWindowWidth(1280);
  resetConfirmForTests();
});
afterEach(() => {
  cleanup();
  media.restore();
  t.close();
});

async function open(habits: Habit[] = []) {
  useHabitStore.getState().hydrate(habits);
  const onClose = vi.fn();
  render(
    <>
      <HabitPanel onClose={onClose} today={TODAY} />
      <ConfirmHost />
    </>,
  );
  await settle();
  return onClose;
}

/** Lets the steps the last event started run, their writes finish and the panel show them. */
const settle = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
    await t.written();
  });

/**
 * A button by its accessible name: its aria-label, else its text. Role queries by name compute
 * every button's name through jsdom's slow computed styles, seconds over the panel's buttons.
 */
const button = (name: string, scope: HTMLElement = document.body) =>
  (queryByLabelText(scope, name, { selector: 'button' }) ??
    getByText(scope, name, { selector: 'button' })) as HTMLButtonElement;
const nameField = () => screen.getByPlaceholderText<HTMLInputElement>('新习惯名称，如：每天读书');
const rowOf = (name: string) => button(name).closest('li')!;
const lineOf = (name: string) => within(rowOf(name)).getByText(/^连续/).textContent;
const pressed = (name: string) => button(name).getAttribute('aria-pressed');
const stored = (id: string) => t.repo.getRecord('habit', id);

describe('HabitPanel', () => {
  it('shows the empty state, refuses a blank name and creates with the choices, clearing only the name', async () => {
    await open();
    expect(screen.getByText('还没有习惯')).toBeTruthy();
    expect(screen.getByText('创建第一个习惯，在月历与日程里一键打卡。')).toBeTruthy();
    expect(pressed('默认')).toBe('true');

    fireEvent.change(nameField(), { target: { value: '   ' } });
    fireEvent.click(button('创建'));
    expect(screen.getByRole('alert').textContent).toBe('请填写习惯名称');
    expect(useHabitStore.getState().habits).toEqual([]);

    fireEvent.click(button('读书'));
    fireEvent.click(button('#f43f5e'));
    fireEvent.click(button('每周'));
    expect(pressed('3')).toBe('true');
    fireEvent.click(button('5'));
    fireEvent.change(nameField(), { target: { value: ' 晨读 ' } });
    fireEvent.keyDown(nameField(), { key: 'Enter' });
    await settle();

    expect(await stored('h-1')).toMatchObject({
      name: '晨读',
      icon: 'book',
      color: '#f43f5e',
      schedule: 'weekly',
      weekly_target: 5,
      records: {},
      sub_account_id: null,
    });
    expect(nameField().value).toBe('');
    expect([pressed('读书'), pressed('#f43f5e'), pressed('每周'), pressed('5')]).toEqual(
      Array(4).fill('true'),
    );
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.queryByText('还没有习惯')).toBeNull();
    expect(lineOf('晨读')).toBe('连续 0 周 · 本周 0/5');
  });

  it('checks today in and out with the check button, whose name flips', async () => {
    await open([habitRecord({ id: 'a', name: '晨跑', color: '#0ea5e9' }, FIVE_DAYS_BEFORE)]);
    const row = rowOf('晨跑');
    expect(lineOf('晨跑')).toBe('连续 5 天');
    const done = () => row.querySelectorAll('[title$=" · 已打卡"]').length;
    expect(done()).toBe(5);

    fireEvent.click(button('今日打卡', row));
    await settle();
    expect(button('撤销今日打卡', row)).toBeTruthy();
    expect(lineOf('晨跑')).toBe('连续 6 天');
    expect(row.querySelector(`[title="${TODAY} · 已打卡"]`)).toBeTruthy();
    expect((await stored('a'))?.records[TODAY]).toBe(1);

    fireEvent.click(button('撤销今日打卡', row));
    await settle();
    expect(button('今日打卡', row)).toBeTruthy();
    expect(done()).toBe(5);
    expect((await stored('a'))?.records).not.toHaveProperty(TODAY);
  });

  it('writes the streak line: the longest only when greater, this week for weekly habits', async () => {
    await open([
      habitRecord({ id: 'a', name: '只有今天' }, [TODAY]),
      habitRecord({ id: 'b', name: '断过', created_at: 2_000 }, [
        '2025-03-01',
        '2025-03-02',
        '2025-03-03',
        TODAY,
      ]),
      habitRecord(
        { id: 'c', name: '每周三次', schedule: 'weekly', weekly_target: 3, created_at: 3_000 },
        [
          ...['2025-02-24', '2025-02-26', '2025-02-28'],
          ...['2025-03-03', '2025-03-05', '2025-03-07'],
          '2025-03-10',
        ],
      ),
    ]);
    expect(lineOf('只有今天')).toBe('连续 1 天');
    expect(lineOf('断过')).toBe('连续 1 天 · 最长 3');
    expect(lineOf('每周三次')).toBe('连续 2 周 · 本周 1/3');
    // Grid: four columns of weeks, Monday 2025-02-17 to Sunday 2025-03-16.
    const squares = rowOf('每周三次').querySelectorAll('[title^="2025-"]');
    expect([
      squares.length,
      squares[0]?.getAttribute('title'),
      squares[27]?.getAttribute('title'),
    ]).toEqual([28, '2025-02-17', '2025-03-16']);
  });

  it('renames in place: Enter saves, Escape cancels without closing, blank changes nothing', async () => {
    const onClose = await open([habitRecord({ id: 'a', name: '看书' })]);
    expect(button('看书').title).toBe('点击改名');

    fireEvent.click(button('看书'));
    const field = () => screen.getByLabelText<HTMLInputElement>('修改习惯名称');
    expect(document.activeElement).toBe(field());
    fireEvent.change(field(), { target: { value: ' 夜读 ' } });
    fireEvent.keyDown(field(), { key: 'Enter' });
    await settle();
    expect((await stored('a'))?.name).toBe('夜读');

    fireEvent.click(button('夜读'));
    fireEvent.change(field(), { target: { value: '别的' } });
    fireEvent.keyDown(field(), { key: 'Escape' });
    await settle();
    expect(button('夜读')).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();

    fireEvent.click(button('夜读'));
    fireEvent.change(field(), { target: { value: '  ' } });
    fireEvent.keyDown(field(), { key: 'Enter' });
    await settle();
    expect(button('夜读')).toBeTruthy();
    expect(t.handedOver).toHaveLength(1);
  });

  it('archives and restores a habit with its check-ins', async () => {
    await open([habitRecord({ id: 'a', name: '八杯水' }, FIVE_DAYS_BEFORE)]);
    expect(button('归档').title).toBe('归档（不再显示，保留历史）');
    fireEvent.click(button('归档'));
    await settle();
    expect(screen.queryByText(/^连续/)).toBeNull();
    expect(screen.getByText('还没有习惯')).toBeTruthy();

    const toggle = button('已归档（1）');
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    expect(screen.queryByText('恢复')).toBeNull();
    fireEvent.click(toggle);
    fireEvent.click(button('恢复'));
    await settle();
    expect(lineOf('八杯水')).toBe('连续 5 天');
    expect(screen.queryByText(/^已归档/)).toBeNull();
    expect(Object.keys((await stored('a'))!.records)).toEqual(FIVE_DAYS_BEFORE);
  });

  it('deletes only after the confirmation', async () => {
    await open([habitRecord({ id: 'a', name: '静坐' }, [TODAY])]);
    fireEvent.click(button('删除'));
    let dialog = await screen.findByRole('alertdialog');
    expect(within(dialog).getByText('删除习惯')).toBeTruthy();
    expect(dialog.textContent).toContain(
      '确定删除「静坐」？打卡历史将一并删除（可在历史记录中回溯）。',
    );
    fireEvent.click(button('取消', dialog));
    await settle();
    expect(rowOf('静坐')).toBeTruthy();

    fireEvent.click(button('删除'));
    dialog = await screen.findByRole('alertdialog');
    fireEvent.click(button('删除', dialog));
    await settle();
    expect(screen.queryByText('静坐')).toBeNull();
    expect(await stored('a')).toMatchObject({ deleted_at: 5_000, records: { [TODAY]: 1 } });
  });

  it('shows failed writes in the error line', async () => {
    await open([habitRecord({ id: 'a', name: '拉伸' })]);
    habitContext.enqueue = () => Promise.reject(new Error('disk full'));
    fireEvent.change(nameField(), { target: { value: '新的' } });
    fireEvent.click(button('创建'));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('创建失败，请重试');
    expect(nameField().value).toBe('新的');

    fireEvent.click(button('拉伸'));
    const field = screen.getByLabelText('修改习惯名称');
    fireEvent.change(field, { target: { value: '举铁' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('重命名失败，请重试');

    fireEvent.click(button('归档', rowOf('举铁')));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('归档失败，请重试');
  });
});
