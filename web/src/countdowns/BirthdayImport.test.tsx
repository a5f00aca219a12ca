// @vitest-environment jsdom
// The birthday import over the real countdown-day and reminder stores, with a stand-in desktop
// host that answers the file dialog and the file read, at noon on 2025-04-01.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { localDate, readBirthdays, VCARD_MAX_BYTES } from '../core';
import { initCoreForTests } from '../core/testCases';
import { reminderContext, useReminderStore } from '../modules/reminders/reminderStore';
import {
  openTestReminderDatabase,
  type TestReminderDatabase,
} from '../modules/reminders/testReminders';
import { fakeHostChannel } from '../platform/hostFake';
import { fakeWindowWidth, type FakeWindowWidth } from '../shell/ui/testMedia';
import { useAnniversaryStore } from './anniversaryStore';
import { BirthdayImport } from './BirthdayImport';
import { openTestAnniversaryDatabase, type TestAnniversaryDatabase } from './testAnniversaries';

const NOW = localDate(2025, 4, 1, 12).getTime();

const CONTACTS_FILE = [
  'BEGIN:VCARD',
  'VERSION:3.0',
  'FN:张三',
  'BDAY:1990-03-15',
  'END:VCARD',
  'BEGIN:VCARD',
  'VERSION:4.0',
  'FN:李四',
  'BDAY:--0512',
  'END:VCARD',
  'BEGIN:VCARD',
  'VERSION:3.0',
  'FN:王五',
  'TEL:13800000000',
  'END:VCARD',
  'BEGIN:VCARD',
  'VERSION:3.0',
  'FN:赵六',
  'BDAY:19850801',
  'END:VCARD',
  '',
].join('\r\n');

let anniversaries: TestAnniversaryDatabase;
let reminders: TestReminderDatabase;
let media: FakeWindowWidth;
beforeAll(initCoreForTests);
beforeEach(() => {
  anniversaries = openTestAnniversaryDatabase();
  reminders = openTestReminderDatabase();
  media = fakeWindowWidth(1280);
});
afterEach(() => {
  cleanup();
  media.restore();
  reminders.close();
  anniversaries.close();
});

function host(answers: Record<string, unknown>) {
  const invoke = vi.fn((method: string) => {
    const answer = answers[method];
    return answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer);
  });
  return { invoke, channel: fakeHostChannel({ invoke, listen: () => () => {} }) };
}

const settle = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
    await anniversaries.written();
    await reminders.written();
  });

/** The run creates one record after another; it has finished when the button reads its count again. */
async function finishImport() {
  await waitFor(() => expect(screen.queryByText('导入中…')).toBeNull());
  await settle();
}

async function openWith(answers: Record<string, unknown>) {
  const { invoke, channel } = host(answers);
  const onClose = vi.fn();
  render(<BirthdayImport onClose={onClose} now={() => NOW} hostChannel={channel} />);
  expect(screen.getByText('从 vCard 文件批量导入生日')).toBeTruthy();
  fireEvent.click(screen.getByText('选择 vCard 文件', { selector: 'button' }));
  expect(screen.getByText('读取中…', { selector: 'button' })).toBeTruthy();
  await settle();
  return { invoke, onClose };
}

const readFile = () => openWith({ dialog_open: '/home/u/通讯录.vcf', fs_read_file: CONTACTS_FILE });
const dialog = () => screen.getByRole('dialog', { name: '导入通讯录生日' });
const button = (name: string) => within(dialog()).getByText(name, { selector: 'button' });
const rows = () =>
  within(screen.getByRole('list', { name: '联系人' }))
    .getAllByRole('listitem')
    .map((li) => li.textContent);
const boxOf = (title: string) =>
  within(dialog()).getByLabelText<HTMLInputElement>(title, { exact: false });
const alertText = () => screen.getByRole('alert').textContent;

describe('BirthdayImport', () => {
  it('reads the chosen vCard file and lists the contacts that have a birthday', async () => {
    expect(screen.queryByRole('dialog')).toBeNull();
    const { invoke } = await readFile();
    expect(invoke).toHaveBeenCalledWith('dialog_open', {
      title: '选择 vCard 文件',
      filters: [{ name: 'vCard', extensions: ['vcf', 'vcard'] }],
      multiple: false,
    });
    expect(within(dialog()).getByText('共 3 个生日 · 已勾选 3 个')).toBeTruthy();
    expect(rows()).toEqual(['张三的生日03/15', '李四的生日仅月日05/12', '赵六的生日08/01']);
    expect(within(dialog()).getByText('已跳过 1 个联系人（无生日信息 1 个）')).toBeTruthy();
    expect(within(dialog()).getByText('每个生日建一条「每年」纪念日 + 一条提醒')).toBeTruthy();

    fireEvent.click(boxOf('李四的生日'));
    expect(within(dialog()).getByText('共 3 个生日 · 已勾选 2 个')).toBeTruthy();
    expect(button('导入 2 个生日')).toBeTruthy();
    fireEvent.click(button('清空'));
    expect((button('导入 0 个生日') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(button('全选'));
    expect((button('导入 3 个生日') as HTMLButtonElement).disabled).toBe(false);
  });

  it('creates a yearly countdown day and a yearly reminder per ticked contact', async () => {
    const { onClose } = await readFile();
    fireEvent.click(boxOf('赵六的生日'));
    fireEvent.click(button('导入 2 个生日'));
    expect(button('导入中…')).toBeTruthy();
    await finishImport();

    expect(within(dialog()).getByText('已导入 2 个生日纪念日')).toBeTruthy();
    expect(
      within(dialog()).getByText('每年周年自动倒数，并各带一条提前 1 天的提醒。'),
    ).toBeTruthy();
    expect(
      useAnniversaryStore.getState().anniversaries.map((a) => ({
        title: a.title,
        target_date: a.target_date,
        rules: a.rules,
        color: a.color,
        category: a.category,
        calendar: a.calendar,
        sub_account_id: a.sub_account_id,
      })),
    ).toEqual([
      {
        title: '张三的生日',
        target_date: '1990-03-15',
        rules: ['yearly'],
        color: '#f43f5e',
        category: 'birthday',
        calendar: 'solar',
        sub_account_id: null,
      },
      {
        title: '李四的生日',
        target_date: '2000-05-12',
        rules: ['yearly'],
        color: '#f43f5e',
        category: 'birthday',
        calendar: 'solar',
        sub_account_id: null,
      },
    ]);
    expect(
      useReminderStore
        .getState()
        .reminders.map((r) => [
          r.content,
          new Date(r.trigger_at).toString(),
          r.recurrence,
          r.advance_days,
        ]),
    ).toEqual([
      // 15 March is behind noon on 1 April, so next year's; 12 May is still ahead.
      ['张三的生日', localDate(2026, 3, 15, 9).toString(), 'yearly', [1]],
      ['李四的生日', localDate(2025, 5, 12, 9).toString(), 'yearly', [1]],
    ]);
    expect(reminders.handedOver.map((r) => r.content)).toEqual(['张三的生日', '李四的生日']);

    fireEvent.click(button('完成'));
    expect(onClose).toHaveBeenCalled();
  });

  it('stops at a failure with its message and keeps what came before', async () => {
    await readFile();
    const enqueue = reminderContext.enqueue;
    reminderContext.enqueue = (record, previous) =>
      record.content === '李四的生日'
        ? Promise.reject(new Error('本地数据库写入失败'))
        : enqueue(record, previous);
    fireEvent.click(button('导入 3 个生日'));
    await finishImport();

    expect(alertText()).toBe('本地数据库写入失败');
    expect(useAnniversaryStore.getState().anniversaries.map((a) => a.title)).toEqual([
      '张三的生日',
      '李四的生日',
    ]);
    expect(reminders.handedOver.map((r) => r.content)).toEqual(['张三的生日']);
    // The contact imported in full is unticked, so a second try does not repeat it.
    expect(boxOf('张三的生日').checked).toBe(false);
    expect(button('导入 2 个生日')).toBeTruthy();
  });

  it.each([
    ['the dialog is cancelled', { dialog_open: null }, '没有选到含生日的联系人（或已取消选择）'],
    [
      'no contact has a birthday',
      { dialog_open: '/a.vcf', fs_read_file: 'BEGIN:VCARD\nVERSION:3.0\nFN:王五\nEND:VCARD\n' },
      '没有选到含生日的联系人（或已取消选择）。已跳过 1 个联系人（无生日信息 1 个）',
    ],
    [
      'the host cannot read the file',
      { dialog_open: '/a.vcf', fs_read_file: new Error('权限不足') },
      '文件读取失败：权限不足',
    ],
    [
      'the file is larger than the reader takes',
      { dialog_open: '/a.vcf', fs_read_file: 'x'.repeat(VCARD_MAX_BYTES + 1) },
      '文件超过 5 MB，无法读取',
    ],
  ])('stays on the first screen when %s', async (_, answers, message) => {
    await openWith(answers);
    expect(alertText()).toBe(message);
    expect(button('选择 vCard 文件')).toBeTruthy();
    expect(screen.queryByRole('list', { name: '联系人' })).toBeNull();
  });

  it("shows the reader's error for a file that is no vCard", async () => {
    const text = '姓名,生日\n张三,1990-03-15\n';
    await openWith({ dialog_open: '/a.vcf', fs_read_file: text });
    const read = readBirthdays(text);
    expect('error' in read && alertText() === read.error).toBe(true);
    expect(useAnniversaryStore.getState().anniversaries).toEqual([]);
  });
});
