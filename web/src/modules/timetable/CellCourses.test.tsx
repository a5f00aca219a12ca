// @vitest-environment jsdom
// The course lines of the calendar's month cells: which courses a day shows in its teaching week,
// their order, limits and overflow, worked out for the whole grid at once.
import { cleanup, render, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { monthGridDays, MonthGrid } from '../../calendar/MonthGrid';
import { initCoreForTests } from '../../core/testCases';
import { DEFAULT_DISPLAY_SETTINGS } from '../../shell/settings';
import { useClassConfigStore } from './classConfigStore';
import { useDayMarks } from '../../shell/feature';
import { timetableFeature } from './feature';
import { courseRecord, openTestTimetable, seedCourses, type TestTimetable } from './testTimetable';

let db: TestTimetable;
beforeAll(initCoreForTests);
beforeEach(() => {
  db = openTestTimetable();
  useClassConfigStore.setState({
    loaded: true,
    config: {
      id: 'c',
      user_id: 'u1',
      term_start: '2025-09-01',
      term_weeks: 18,
      periods: [],
      updated_at: 1,
    },
  });
});
afterEach(() => {
  cleanup();
  db.close();
});

const ANCHOR = '2025-09-10';

function Grid({ compact, enabled }: { compact: boolean; enabled: boolean }) {
  const settings = { ...DEFAULT_DISPLAY_SETTINGS, cellFontSize: 10, showTimetable: enabled };
  const days = monthGridDays(ANCHOR, ANCHOR, settings);
  const marks = useDayMarks([timetableFeature], days, settings);
  return (
    <MonthGrid
      anchor={ANCHOR}
      today={ANCHOR}
      settings={settings}
      compact={compact}
      lunar={false}
      dragging={false}
      onOpenDay={() => {}}
      onDropTask={() => {}}
      marks={marks}
    />
  );
}

function renderGrid(compact = false, enabled = true) {
  const view = render(<Grid compact={compact} enabled={enabled} />);
  return (date: string) => {
    const cell = view.container.querySelector<HTMLElement>(`[data-date="${date}"]`)!;
    return {
      lines: [...cell.querySelectorAll<HTMLElement>('.cal-course')],
      more: cell.querySelector('.cal-courses .cal-cell__more')?.textContent ?? '',
    };
  };
}

const names = (lines: HTMLElement[]) => lines.map((l) => l.textContent);

describe('course lines in month cells', () => {
  beforeEach(async () => {
    // Wednesdays: week 1 is 2025-09-03, week 2 is 2025-09-10.
    await seedCourses(db, [
      courseRecord({
        id: 'odd',
        name: '高数',
        weekday: 3,
        period: 2,
        start_time: '08:55',
        end_time: '09:40',
        week_pattern: 'odd',
      }),
      courseRecord({
        id: 'even',
        name: '物理',
        weekday: 3,
        period: 2,
        start_time: '08:55',
        week_pattern: 'even',
        location: 'A101',
      }),
      courseRecord({ id: 'late', name: '晚课', weekday: 3, period: 8, start_time: '19:00' }),
      courseRecord({ id: 'early', name: '早读', weekday: 3, period: 1, start_time: '07:30' }),
      courseRecord({ id: 'mon', name: '体育', weekday: 1, period: 1 }),
    ]);
  });

  it('shows the week’s courses by period, two lines and "+n 更多"; the tooltip names times and place', () => {
    const cell = renderGrid();
    const week2 = cell('2025-09-10');
    expect(names(week2.lines)).toEqual(['早读07:30', '物理08:55']);
    expect(week2.more).toBe('+1 更多');
    expect(week2.lines[1]!.title).toBe('物理 · 08:55–08:45 · A101');
    expect(week2.lines[0]!.style.fontSize).toBe('9px');
    expect(names(cell('2025-09-03').lines)).toEqual(['早读07:30', '高数08:55']);
    expect(names(cell('2025-09-08').lines)).toEqual(['体育08:00']);
    expect(cell('2025-09-08').more).toBe('');
  });

  it('a statutory day off (休) shows no course; the same weekday a week earlier does', () => {
    const cell = renderGrid();
    // 2025-10-01 is the first of the National Day days off, a Wednesday of week 5.
    expect(cell('2025-10-01').lines).toEqual([]);
    expect(cell('2025-10-01').more).toBe('');
    expect(names(cell('2025-09-24').lines)).toEqual(['早读07:30', '物理08:55']);
    expect(names(cell('2025-09-29').lines)).toEqual(['体育08:00']);
  });

  it('a compact cell shows one line and "+n 节课"', () => {
    const cell = renderGrid(true);
    const week2 = cell('2025-09-10');
    expect(names(week2.lines)).toEqual(['早读07:30']);
    expect(week2.more).toBe('+2 节课');
  });

  it('without a term every course shows every week; with the timetable off none', () => {
    useClassConfigStore.setState({ config: null });
    let cell = renderGrid();
    expect(cell('2025-09-10').more).toBe('+2 更多');
    cleanup();
    cell = renderGrid(false, false);
    expect(cell('2025-09-10').lines).toEqual([]);
    expect(within(document.body).queryByText('早读')).toBeNull();
  });
});
