// @vitest-environment jsdom
// The editor's date picker on a fixed today (Tuesday 2026-02-10). Lunar names below were read
// from the core's calendar: the Spring Festival of 2026 falls on 17 February, and 2025 has a leap
// sixth month from 25 July.
import { cleanup, fireEvent, getByText, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { wasm } from '../core/module';
import { initCoreForTests } from '../core/testCases';
import { AnniversaryDatePicker, chosenDateText } from './AnniversaryDatePicker';

const TODAY = '2026-02-10';

beforeAll(initCoreForTests);
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function Harness({ start = null, lunar = false }: { start?: string | null; lunar?: boolean }) {
  const [value, setValue] = useState<string | null>(start);
  return <AnniversaryDatePicker value={value} onChange={setValue} lunar={lunar} today={TODAY} />;
}

const button = (name: string) =>
  (screen.queryByLabelText(name, { selector: 'button' }) ??
    getByText(document.body, name, { selector: 'button' })) as HTMLButtonElement;
const day = (key: string) => screen.getByLabelText<HTMLButtonElement>(key, { selector: 'button' });
const dayKeys = () =>
  [...document.querySelectorAll('.ann-picker__day')].map((b) => b.getAttribute('aria-label'));
const heading = () =>
  [...document.querySelectorAll('.ann-picker__title')].map((b) => b.textContent).join(' ');
const choices = () =>
  [...document.querySelectorAll('.ann-picker__choice')].map((b) => b.textContent);
const chosenLine = () => document.querySelector('.ann-picker__chosen')?.textContent;

describe('AnniversaryDatePicker', () => {
  it('shows whole weeks Monday first, dims other months, rings today and fills the chosen day', () => {
    render(<Harness />);
    expect(heading()).toBe('2026 年 2 月');
    expect(
      [...document.querySelectorAll('.ann-picker__weekday')].map((h) => h.textContent).join(''),
    ).toBe('一二三四五六日');
    const keys = dayKeys();
    expect([keys.length, keys[0], keys.at(-1)]).toEqual([35, '2026-01-26', '2026-03-01']);
    const outside = [...document.querySelectorAll('.ann-picker__day--outside')];
    expect(outside.map((b) => b.getAttribute('aria-label'))).toEqual([
      ...['2026-01-26', '2026-01-27', '2026-01-28', '2026-01-29', '2026-01-30', '2026-01-31'],
      '2026-03-01',
    ]);
    expect(day(TODAY).className).toContain('ann-picker__day--today');
    expect(day(TODAY).getAttribute('aria-current')).toBe('date');
    expect(chosenLine()).toBe('点击选择目标日期');
    expect(document.querySelector('.ann-picker__day--chosen')).toBeNull();

    fireEvent.click(day('2026-02-14'));
    expect(chosenLine()).toBe('已选择：2026-02-14');
    expect(day('2026-02-14').className).toContain('ann-picker__day--chosen');
    expect(day('2026-02-14').getAttribute('aria-pressed')).toBe('true');
    expect(document.querySelectorAll('.ann-picker__day--chosen')).toHaveLength(1);
  });

  it('picking a dimmed day chooses it and shows its month', () => {
    render(<Harness />);
    fireEvent.click(day('2026-01-31'));
    expect(chosenLine()).toBe('已选择：2026-01-31');
    expect(heading()).toBe('2026 年 1 月');
    expect(day('2026-01-31').className).toContain('ann-picker__day--chosen');
  });

  it('opens on the chosen day’s month and pages months across years with ‹ and ›', () => {
    render(<Harness start="2025-12-31" />);
    expect(heading()).toBe('2025 年 12 月');
    fireEvent.click(button('下个月'));
    expect(heading()).toBe('2026 年 1 月');
    fireEvent.click(button('上个月'));
    fireEvent.click(button('上个月'));
    expect(heading()).toBe('2025 年 11 月');
    expect(dayKeys()[0]).toBe('2025-10-27');
  });

  it('the year view pages twelve years from five before the shown year; a pick returns to days', () => {
    render(<Harness />);
    fireEvent.click(button('2026 年'));
    expect(dayKeys()).toEqual([]);
    expect(choices()).toEqual(Array.from({ length: 12 }, (_, i) => String(2021 + i)));
    expect(button('2026').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(button('后 12 年'));
    expect(choices()[0]).toBe('2033');
    fireEvent.click(button('前 12 年'));
    fireEvent.click(button('前 12 年'));
    expect([choices()[0], choices()[11]]).toEqual(['2009', '2020']);
    fireEvent.click(button('2012'));
    expect(heading()).toBe('2012 年 2 月');
    expect(dayKeys()[0]).toBe('2012-01-30');
    // Back in the day view the arrows page months again.
    fireEvent.click(button('下个月'));
    expect(heading()).toBe('2012 年 3 月');
  });

  it('the month view offers 1 to 12 月; its arrows page the year grid; a pick returns to days', () => {
    render(<Harness />);
    fireEvent.click(button('2 月'));
    expect(choices()).toEqual(Array.from({ length: 12 }, (_, i) => `${i + 1} 月`));
    fireEvent.click(button('后 12 年'));
    expect(heading()).toBe('2026 年 2 月');
    fireEvent.click(button('8 月'));
    expect(heading()).toBe('2026 年 8 月');
    expect(day('2026-08-01')).toBeTruthy();

    // The year page moved while the months were shown.
    fireEvent.click(button('2026 年'));
    expect(choices()[0]).toBe('2033');
    // The year button closes its own view again.
    fireEvent.click(button('2026 年'));
    expect(heading()).toBe('2026 年 8 月');
    expect(day('2026-08-01')).toBeTruthy();
  });

  it('in the lunar mode names each day of the month, the month name on its first day', () => {
    const calls = vi.spyOn(wasm(), 'lunarGridCellsFrom');
    render(<Harness lunar start="2026-02-16" />);
    const text = (key: string) =>
      [...day(key).children].map((span) => span.textContent).join('|') || day(key).textContent;
    expect(text('2026-02-16')).toBe('廿九|16');
    expect(text('2026-02-17')).toBe('正月|17');
    expect(text('2026-02-18')).toBe('初二|18');
    // Days of the neighbouring months show their number only.
    expect(text('2026-01-31')).toBe('31');
    expect(text('2026-03-01')).toBe('1');
    // The lunar year changes with the Spring Festival, not on 1 January.
    expect(chosenLine()).toBe('已选择：2026-02-16（农历2025年腊月廿九）');

    fireEvent.click(day('2026-02-20'));
    expect(calls).toHaveBeenCalledTimes(1);

    fireEvent.click(button('2026 年'));
    fireEvent.click(button('2025'));
    fireEvent.click(button('2 月'));
    fireEvent.click(button('7 月'));
    expect(text('2025-07-24')).toBe('三十|24');
    expect(text('2025-07-25')).toBe('闰六月|25');
    expect(calls).toHaveBeenCalledTimes(3);
  });

  it.each([
    [null, false, '点击选择目标日期'],
    [null, true, '点击选择目标日期'],
    ['2025-08-23', false, '已选择：2025-08-23'],
    ['2025-08-23', true, '已选择：2025-08-23（农历2025年七月初一）'],
    ['2025-07-25', true, '已选择：2025-07-25（农历2025年闰六月初一）'],
  ])('the chosen line for %s (lunar %s)', (value, lunar, want) => {
    expect(chosenDateText(value, lunar)).toBe(want);
  });
});
