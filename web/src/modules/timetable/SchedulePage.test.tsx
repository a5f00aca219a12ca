// @vitest-environment jsdom
// The timetable page, its settings dialog and the course editor over the real stores, a
// fake-indexeddb database and a stand-in for the service's "/class-config".
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { initCoreForTests } from '../../core/testCases';
import { ConfirmHost, resetConfirmForTests } from '../../shell/ui';
import { fakeWindowWidth, type FakeWindowWidth } from '../../shell/ui/testMedia';
import type { ClassConfig, ClassEntry } from '../../store';
import { useClassConfigStore } from './classConfigStore';
import { useClassStore } from './classStore';
import { SchedulePage } from './SchedulePage';
import { END_NOT_AFTER_START, TIMES_MISSING } from './CourseEditor';
import {
  CONFIG_CONFLICT,
  CONFIG_SAVE_FAILED,
  PERIODS_INVALID,
  periodsOutOfOrderText,
  WEEKS_INVALID,
} from './ScheduleSettingsDialog';
import { courseRecord, openTestTimetable, seedCourses, type TestTimetable } from './testTimetable';

let db: TestTimetable;
let width: FakeWindowWidth;
beforeAll(initCoreForTests);
beforeEach(() => {
  db = openTestTimetable();
  width = fakeWindowWidth(1280);
  resetConfirmForTests();
});
afterEach(() => {
  cleanup();
  width.restore();
  db.close();
});

const TERM: ClassConfig = {
  id: 'cfg',
  user_id: 'u1',
  term_start: '2025-09-01',
  term_weeks: 18,
  periods: [],
  updated_at: 0,
};

function withConfig(config: ClassConfig | null) {
  useClassConfigStore.setState({ config, loaded: config !== null });
}

function renderPage(today = '2025-09-10') {
  render(
    <MemoryRouter initialEntries={['/schedule']}>
      <Routes>
        <Route path="/schedule" element={<SchedulePage today={() => today} />} />
        <Route path="/" element={<p>日历首页</p>} />
      </Routes>
      <ConfirmHost />
    </MemoryRouter>,
  );
}

const status = () => screen.getByRole('status');
const dialog = (name: string) => screen.getByRole('dialog', { name });
const courses = () => useClassStore.getState().classes;

describe('page', () => {
  it.each([
    ['not loaded yet', null, '2025-09-10', '加载中…'],
    ['in week 2 of 18', TERM, '2025-09-10', '当前第 2 周 / 共 18 周'],
    ['the day before the term', TERM, '2025-08-31', '尚未开学'],
    ['week 19 of 18', TERM, '2026-01-05', '学期已结束'],
  ] as const)('status line: %s', (_, config, today, text) => {
    withConfig(config);
    renderPage(today);
    expect(status().textContent).toBe(text);
  });

  it('without a term start offers the settings, which start from the default template', () => {
    withConfig({ ...TERM, term_start: '' });
    renderPage();
    fireEvent.click(
      within(status()).getByRole('button', {
        name: '未设置学期 → 去设置（单双周需先设学期起始日）',
      }),
    );
    const settings = dialog('课表设置');
    expect(within(settings).getAllByRole('listitem')).toHaveLength(8);
    expect(within(settings).getByLabelText('第8节结束')).toHaveProperty('value', '19:45');
    expect(within(settings).getByLabelText('总周数')).toHaveProperty('value', '18');
  });

  it('wide: a grid of periods and weekdays with every course, whatever its weeks', async () => {
    withConfig(TERM);
    await seedCourses(db, [
      courseRecord({
        id: 'a',
        name: '高数',
        weekday: 3,
        period: 2,
        week_pattern: 'odd',
        location: 'A101',
      }),
      courseRecord({
        id: 'b',
        name: '物理',
        weekday: 3,
        period: 2,
        week_pattern: 'even',
        start_time: '08:55',
        end_time: '09:40',
      }),
      courseRecord({ id: 'c', name: '晚课', weekday: 7, period: 10 }),
    ]);
    renderPage();
    const cell = screen.getByRole('cell', { name: '周三 第2节' });
    expect(
      within(cell)
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['高数单周08:00–08:45A101', '物理双周08:55–09:40']);
    // A period beyond the template keeps a row of its own.
    expect(
      within(screen.getByRole('cell', { name: '周日 第10节' })).getByText('晚课'),
    ).toBeTruthy();
    expect(screen.getByRole('rowheader', { name: '第1节08:00–08:45' })).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: '返回日历' }));
    expect(screen.getByText('日历首页')).toBeTruthy();
  });

  it('narrow: day tabs with counts, today first, the day ordered by period then time', async () => {
    width.resize(800);
    withConfig(TERM);
    await seedCourses(db, [
      courseRecord({ id: 'late', name: '晚自习', weekday: 3, period: 8, start_time: '19:00' }),
      courseRecord({
        id: 'second',
        name: '英语',
        weekday: 3,
        period: 1,
        start_time: '08:20',
        location: '二教',
      }),
      courseRecord({ id: 'first', name: '早读', weekday: 3, period: 1, start_time: '07:30' }),
      courseRecord({ id: 'mon', name: '体育', weekday: 1, period: 3 }),
    ]);
    renderPage('2025-09-10');
    expect(screen.queryByRole('status')).toBeNull();
    const tabs = screen.getAllByRole('tab');
    expect(tabs.map((t) => t.textContent)).toEqual([
      '周一1',
      '周二0',
      '周三3',
      '周四0',
      '周五0',
      '周六0',
      '周日0',
    ]);
    expect(tabs[2]!.getAttribute('aria-selected')).toBe('true');
    const items = within(screen.getByRole('tabpanel')).getAllByRole('listitem');
    expect(items.map((i) => i.textContent)).toEqual([
      '第1节07:30早读07:30–08:45',
      '第1节08:20英语08:20–08:45 · 二教',
      '第8节19:00晚自习19:00–08:45',
    ]);
    fireEvent.click(tabs[1]!);
    expect(screen.getByText('这天没有课程')).toBeTruthy();
    expect(screen.getByRole('button', { name: '课表设置' })).toBeTruthy();
  });
});

describe('settings dialog', () => {
  function openSettings(config: ClassConfig = TERM) {
    withConfig(config);
    renderPage();
    fireEvent.click(screen.getByRole('button', { name: '课表设置' }));
    return dialog('课表设置');
  }
  const save = (d: HTMLElement) => fireEvent.click(within(d).getByRole('button', { name: '保存' }));

  it.each([
    ['a period from 08:00 to 08:00', [{ name: '第1节', start: '08:00', end: '08:00' }]],
    ['a start written 8:00', [{ name: '第1节', start: '8:00', end: '08:45' }]],
  ])('refuses %s', async (_, periods) => {
    const d = openSettings({ ...TERM, periods });
    save(d);
    expect(within(d).getByRole('alert').textContent).toBe(PERIODS_INVALID);
    expect(db.service.puts).toEqual([]);
  });

  it.each([
    [
      'a period starting before the one above ends',
      [
        { name: '第1节', start: '08:00', end: '08:45' },
        { name: '第2节', start: '08:30', end: '09:15' },
      ],
      1,
    ],
    [
      'periods in reverse',
      [
        { name: '第1节', start: '10:00', end: '10:45' },
        { name: '第2节', start: '11:00', end: '11:45' },
        { name: '第3节', start: '08:00', end: '08:45' },
      ],
      2,
    ],
  ])('refuses %s and marks that row', async (_, periods, at) => {
    const d = openSettings({ ...TERM, periods });
    save(d);
    expect(within(d).getByRole('alert').textContent).toBe(
      periodsOutOfOrderText(at, periods[at - 1]!),
    );
    expect(
      within(d)
        .getByLabelText(`第${at + 1}节开始`)
        .getAttribute('aria-invalid'),
    ).toBe('true');
    expect(within(d).getByLabelText('第1节开始').getAttribute('aria-invalid')).toBe('false');
    expect(db.service.puts).toEqual([]);
    // Putting the row back in order lets the save through.
    fireEvent.change(within(d).getByLabelText(`第${at + 1}节开始`), { target: { value: '12:00' } });
    fireEvent.change(within(d).getByLabelText(`第${at + 1}节结束`), { target: { value: '12:45' } });
    save(d);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(db.service.puts).toHaveLength(1);
  });

  it('names the out-of-order row and the end it must wait for', () => {
    expect(periodsOutOfOrderText(1, { name: '', start: '08:00', end: '08:45' })).toBe(
      '节次需按时间先后排列：第2节应在第1节结束（08:45）后开始。',
    );
  });

  it('refuses weeks out of range; empty reads as 16', async () => {
    const d = openSettings();
    const weeks = within(d).getByLabelText('总周数');
    fireEvent.change(weeks, { target: { value: '61' } });
    save(d);
    expect(within(d).getByRole('alert').textContent).toBe(WEEKS_INVALID);
    fireEvent.change(weeks, { target: { value: '' } });
    save(d);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(db.service.puts).toMatchObject([{ term_weeks: 16 }]);
  });

  it('edits the rows: restore defaults, add one after the last, delete one', async () => {
    const d = openSettings({ ...TERM, periods: [{ name: '早读', start: '07:30', end: '07:55' }] });
    fireEvent.click(within(d).getByRole('button', { name: '添加一节' }));
    expect(within(d).getByLabelText('第2节名称')).toHaveProperty('value', '第2节');
    expect(within(d).getByLabelText('第2节开始')).toHaveProperty('value', '07:55');
    fireEvent.click(within(d).getAllByRole('button', { name: '删除该节' })[0]!);
    expect(within(d).getByLabelText('第1节名称')).toHaveProperty('value', '第2节');
    fireEvent.click(within(d).getByRole('button', { name: '恢复默认' }));
    expect(within(d).getAllByRole('listitem')).toHaveLength(8);
    fireEvent.change(within(d).getByLabelText('起始日（第 1 周周一）'), {
      target: { value: '2026-02-23' },
    });
    save(d);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(useClassConfigStore.getState().config).toMatchObject({
      term_start: '2026-02-23',
      periods: { length: 8 },
    });
  });

  it('shows a conflict, keeps the entries, and a second save over the service’s version succeeds', async () => {
    const theirs = db.service.saveElsewhere({ term_start: '2025-09-08', term_weeks: 20 });
    const d = openSettings();
    fireEvent.change(within(d).getByLabelText('总周数'), { target: { value: '19' } });
    save(d);
    expect((await within(d).findByRole('status')).textContent).toBe(CONFIG_CONFLICT);
    expect(useClassConfigStore.getState().config).toEqual(theirs);
    expect(within(d).getByLabelText('总周数')).toHaveProperty('value', '19');
    expect(within(d).getByLabelText('起始日（第 1 周周一）')).toHaveProperty('value', '2025-09-01');
    save(d);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(db.service.puts).toMatchObject([
      { updated_at: 0 },
      { updated_at: theirs.updated_at, term_weeks: 19 },
    ]);
    expect(db.service.stored).toMatchObject({ term_start: '2025-09-01', term_weeks: 19 });
    expect(status().textContent).toBe('当前第 2 周 / 共 19 周');
  });

  it('shows a failed save in red and stays open', async () => {
    const d = openSettings();
    db.service.failNext();
    save(d);
    expect((await within(d).findByRole('alert')).textContent).toBe(CONFIG_SAVE_FAILED);
    expect(within(d).getByRole('button', { name: '保存' })).toHaveProperty('disabled', false);
    // The retry starts from the version this edit started from, which the service still has.
    save(d);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });
});

describe('course editor', () => {
  const existing = (fields: Partial<ClassEntry> & { id: string }) =>
    courseRecord({ name: '高数', weekday: 1, period: 1, ...fields });

  function addCourse(name: string, pattern?: string) {
    fireEvent.click(screen.getByRole('button', { name: '添加课程' }));
    const d = dialog('添加课程');
    const save = within(d).getByRole('button', { name: '保存' });
    expect(save).toHaveProperty('disabled', true);
    fireEvent.change(within(d).getByPlaceholderText('课程名称'), { target: { value: name } });
    if (pattern) fireEvent.click(within(d).getByRole('radio', { name: pattern }));
    fireEvent.click(save);
    return d;
  }

  it('adds a course with the first period’s times and the first colour; choosing a period sets its times', async () => {
    withConfig(TERM);
    renderPage();
    fireEvent.click(screen.getByRole('button', { name: '添加课程' }));
    const d = dialog('添加课程');
    fireEvent.change(within(d).getByLabelText('节次'), { target: { value: '3' } });
    expect(within(d).getByLabelText('开始')).toHaveProperty('value', '10:00');
    expect(within(d).getByLabelText('结束')).toHaveProperty('value', '10:45');
    fireEvent.change(within(d).getByLabelText('节次'), { target: { value: '1' } });
    fireEvent.change(within(d).getByPlaceholderText('课程名称'), { target: { value: ' 线代 ' } });
    fireEvent.change(within(d).getByPlaceholderText('上课地点'), { target: { value: 'B204' } });
    fireEvent.click(within(d).getByRole('button', { name: '保存' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(courses()).toMatchObject([
      {
        name: '线代',
        weekday: 1,
        period: 1,
        start_time: '08:00',
        end_time: '08:45',
        location: 'B204',
        color: '#0d9488',
        week_pattern: 'all',
        sub_account_id: null,
      },
    ]);
    expect(await db.repo.getRecord('class', courses()[0]!.id)).toMatchObject({ name: '线代' });
  });

  it('asks before replacing a course in the same slot, then saves and deletes the other one', async () => {
    withConfig(TERM);
    await seedCourses(db, [existing({ id: 'old' })]);
    renderPage();
    addCourse('线代', '单周');
    const confirm = await screen.findByRole('alertdialog', { name: '该时段已有课程' });
    expect(
      within(confirm).getByText('周一 第1节 已排「高数」（每周），覆盖将删除原课。是否继续？'),
    ).toBeTruthy();
    fireEvent.click(within(confirm).getByRole('button', { name: '覆盖原课' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(courses().map((c) => [c.name, c.week_pattern])).toEqual([['线代', 'odd']]);
    expect(await db.repo.getRecord('class', 'old')).toMatchObject({
      deleted_at: expect.any(Number),
    });
  });

  it('cancelling the clash question saves nothing and keeps the editor open', async () => {
    withConfig(TERM);
    await seedCourses(db, [existing({ id: 'old', week_pattern: 'even' })]);
    renderPage();
    const d = addCourse('线代');
    fireEvent.click(
      within(await screen.findByRole('alertdialog')).getByRole('button', { name: '取消' }),
    );
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    expect(d.isConnected).toBe(true);
    expect(courses().map((c) => c.id)).toEqual(['old']);
  });

  it('an odd and an even course share a slot without a question', async () => {
    withConfig(TERM);
    await seedCourses(db, [existing({ id: 'odd', week_pattern: 'odd' })]);
    renderPage();
    addCourse('物理', '双周');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(
      courses()
        .map((c) => c.name)
        .sort(),
    ).toEqual(['物理', '高数']);
  });

  it('edits a course in place (its own slot is no clash) and deletes it after asking', async () => {
    withConfig(TERM);
    await seedCourses(db, [existing({ id: 'a', sub_account_id: 'w1' })]);
    renderPage();
    fireEvent.click(screen.getByRole('button', { name: /高数/ }));
    const d = dialog('编辑课程');
    fireEvent.change(within(d).getByPlaceholderText('教师（可选）'), {
      target: { value: '李老师' },
    });
    fireEvent.click(within(d).getByRole('radio', { name: '#be123c' }));
    fireEvent.click(within(d).getByRole('button', { name: '保存' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(courses()[0]).toMatchObject({
      id: 'a',
      teacher: '李老师',
      color: '#be123c',
      sub_account_id: 'w1',
    });

    fireEvent.click(screen.getByRole('button', { name: /高数/ }));
    fireEvent.click(within(dialog('编辑课程')).getByRole('button', { name: '删除' }));
    const confirm = await screen.findByRole('alertdialog', { name: '删除课程' });
    expect(within(confirm).getByText('确定删除「高数」？')).toBeTruthy();
    fireEvent.click(within(confirm).getByRole('button', { name: '删除' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(courses()).toEqual([]);
    expect(await db.repo.getRecord('class', 'a')).toMatchObject({ deleted_at: expect.any(Number) });
  });

  it.each([
    ['an end before the start', '11:00', '09:00', END_NOT_AFTER_START],
    ['an end equal to the start', '09:00', '09:00', END_NOT_AFTER_START],
    ['a cleared end', '09:00', '', TIMES_MISSING],
  ])('refuses %s with a message under the times', async (_, start, end, message) => {
    withConfig(TERM);
    renderPage();
    fireEvent.click(screen.getByRole('button', { name: '添加课程' }));
    const d = dialog('添加课程');
    fireEvent.change(within(d).getByPlaceholderText('课程名称'), { target: { value: '线代' } });
    fireEvent.change(within(d).getByLabelText('开始'), { target: { value: start } });
    fireEvent.change(within(d).getByLabelText('结束'), { target: { value: end } });
    const alert = within(d).getByRole('alert');
    expect(alert.textContent).toBe(message);
    expect(within(d).getByLabelText('结束').getAttribute('aria-describedby')).toBe(alert.id);
    const saveButton = within(d).getByRole('button', { name: '保存' });
    expect(saveButton).toHaveProperty('disabled', true);
    fireEvent.click(saveButton);
    await act(async () => {});
    expect(courses()).toEqual([]);
    // Corrected times clear the message and save.
    fireEvent.change(within(d).getByLabelText('结束'), { target: { value: '11:45' } });
    fireEvent.change(within(d).getByLabelText('开始'), { target: { value: '11:00' } });
    expect(within(d).queryByRole('alert')).toBeNull();
    fireEvent.click(saveButton);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(courses()).toMatchObject([{ name: '线代', start_time: '11:00', end_time: '11:45' }]);
  });

  it('shows a failed write under the buttons and keeps the editor open', async () => {
    withConfig(TERM);
    renderPage();
    db.repo.putAndQueue = () => Promise.reject(new Error('disk full'));
    const d = addCourse('线代');
    expect((await within(d).findByRole('alert')).textContent).toBe('请求失败，请重试');
    await act(async () => {});
    expect(within(d).getByRole('button', { name: '保存' })).toHaveProperty('disabled', false);
  });
});
