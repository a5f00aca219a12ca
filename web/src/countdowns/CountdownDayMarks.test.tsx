// @vitest-environment jsdom
// The countdown marks of the calendar's days, over the wasm core's labels.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import type { DayCellView } from '../shell/feature';
import { CountdownCellLine, countdownMarksByDate, countdownTooltip } from './CountdownDayMarks';
import { anniversaryRecord } from './testAnniversaries';

beforeAll(initCoreForTests);
afterEach(cleanup);

const wedding = anniversaryRecord({
  id: 'w',
  title: '结婚',
  target_date: '2024-03-20',
  rules: ['yearly', 'hundred_day'],
  category: 'anniversary',
  color: '#8b5cf6',
});
const exam = anniversaryRecord({
  id: 'e',
  title: '考试',
  target_date: '2025-03-20',
  rules: ['yearly'],
  category: 'exam',
  color: '#3b82f6',
});
const baby = anniversaryRecord({
  id: 'b',
  title: '宝宝',
  target_date: '2025-03-01',
  rules: ['countup'],
  category: 'birthday',
});

describe('countdownMarksByDate', () => {
  it('gives each shown day its count, dots and first label, also when the grid leaves days out', () => {
    // 2025-03-17 .. 2025-03-23 without the weekend, as a grid hiding rest days shows it.
    const days = ['2025-03-17', '2025-03-18', '2025-03-19', '2025-03-20', '2025-03-21'];
    const marks = countdownMarksByDate([wedding, exam, baby], days);
    const summary = (day: string) => {
      const m = marks.get(day);
      return m && [m.count, m.shown.map((a) => a.id), m.label];
    };
    expect(summary('2025-03-20')).toEqual([3, ['w', 'e', 'b'], '1 周年']);
    expect(summary('2025-03-17')).toEqual([1, ['b'], '第 17 天']);
    expect(countdownMarksByDate([], days).size).toBe(0);
    expect(countdownTooltip([wedding, exam, baby], '2025-03-20')).toBe(
      '结婚 · 1 周年\n考试 · 就是今天！\n宝宝 · 第 20 天',
    );
  });
});

describe('CountdownCellLine', () => {
  const list = [wedding, exam, baby];
  const day = '2025-03-20';
  const mark = () => countdownMarksByDate(list, [day]).get(day)!;
  const draw = (cell: DayCellView) =>
    render(<CountdownCellLine mark={mark()} day={day} anniversaries={list} cell={cell} />);

  it('shows the first one with "+n", dots in a compact cell, and every one in the tooltip', () => {
    draw({ view: 'month', compact: true, cellFontSize: 11 });
    const line = document.querySelector<HTMLElement>('.countdown-cell')!;
    expect(line.textContent).toBe('💝 结婚 · 1 周年 +2');
    expect(line.querySelectorAll('.countdown-cell__dot')).toHaveLength(3);
    expect(line.title).toBe('');
    fireEvent.pointerEnter(line);
    expect(line.title).toBe('结婚 · 1 周年\n考试 · 就是今天！\n宝宝 · 第 20 天');
    cleanup();
    draw({ view: 'month', compact: false, cellFontSize: 11 });
    expect(document.querySelectorAll('.countdown-cell__dot')).toHaveLength(0);
  });

  it('gives a week column one line each, in its colour', () => {
    draw({ view: 'week', compact: false, cellFontSize: 11 });
    const lines = screen.getAllByRole('listitem');
    expect(lines.map((l) => l.textContent)).toEqual([
      '💝 结婚 1 周年',
      '📚 考试 就是今天！',
      '🎂 宝宝 第 20 天',
    ]);
    expect(lines[1]!.style.color).toBe('rgb(59, 130, 246)');
  });
});
