// @vitest-environment jsdom
// The almanac panel's date fields and day facts, and the month picker's year row and months.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import { AlmanacPanel } from './AlmanacPanel';
import { MonthPicker } from './MonthPicker';

beforeAll(initCoreForTests);
afterEach(cleanup);

function almanac(today: string) {
  render(<AlmanacPanel today={today} narrow={false} onClose={() => {}} />);
  const field = (name: '年' | '月' | '日') => screen.getByRole('textbox', { name });
  const caption = () => document.querySelector('.cal-almanac__caption')!.textContent;
  const chips = (kind: string) =>
    [...document.querySelectorAll(`.cal-chip--${kind}`)].map((c) => c.textContent);
  return { field, caption, chips };
}

describe('AlmanacPanel', () => {
  it('a typed 2月30日 leaves the day; 28 shows it; digits only, at most two', () => {
    const { field, caption } = almanac('2025-06-15');
    fireEvent.change(field('年'), { target: { value: '2025' } });
    fireEvent.change(field('月'), { target: { value: '2' } });
    expect(caption()).toMatch(/^2025年2月15日/);
    fireEvent.change(field('日'), { target: { value: '30' } });
    expect(caption()).toMatch(/^2025年2月15日/);
    expect(field('日')).toHaveProperty('value', '30');
    fireEvent.change(field('日'), { target: { value: '2a8' } });
    expect(caption()).toMatch(/^2025年2月28日 · 农历 /);
    fireEvent.change(field('日'), { target: { value: '123' } });
    expect(field('日')).toHaveProperty('value', '12');
  });

  it('a year before 1900 changes nothing', () => {
    const { field, caption } = almanac('2025-06-15');
    fireEvent.change(field('年'), { target: { value: '1899' } });
    expect(caption()).toMatch(/^2025年6月15日/);
  });

  it('"›" on 31 December shows 1 January; "回到今天" returns', () => {
    const { caption, chips } = almanac('2025-12-31');
    expect(chips('brand')).toEqual(['今天']);
    fireEvent.click(screen.getByRole('button', { name: '下一天' }));
    expect(caption()).toMatch(/^2026年1月1日/);
    expect(chips('brand')).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: '回到今天' }));
    expect(caption()).toMatch(/^2025年12月31日/);
  });

  it('the label chip shows the commemoration day and the teal chips the rest', () => {
    // 12 May 2024 is also the second Sunday of May.
    const { chips } = almanac('2024-05-12');
    expect(chips('red')).toEqual(['防灾减灾日']);
    expect(chips('teal')).toEqual(['母亲节']);
  });

  it('the caption has the lunar date and the sexagenary month and day', () => {
    const { caption } = almanac('2000-01-01');
    expect(caption()).toMatch(/^2000年1月1日 · 农历 冬月廿五 · .{2}月戊午日$/);
  });
});

describe('MonthPicker', () => {
  function picker(anchor: string) {
    const picks: string[] = [];
    render(
      <MonthPicker
        anchor={anchor}
        today="2025-06-15"
        narrow={false}
        onPick={(d) => picks.push(d)}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: /年 .* 月/ }));
    return picks;
  }

  it('two years on and "三月" reports 1 March two years later and closes', () => {
    const picks = picker('2025-05-20');
    expect(screen.getByRole('button', { name: '五月' })).toHaveProperty('ariaPressed', 'true');
    fireEvent.click(screen.getByRole('button', { name: '下一年' }));
    fireEvent.click(screen.getByRole('button', { name: '下一年' }));
    expect(screen.getByRole('textbox', { name: '年份' })).toHaveProperty('value', '2027');
    expect(screen.getByRole('button', { name: '五月' })).toHaveProperty('ariaPressed', 'false');
    fireEvent.click(screen.getByRole('button', { name: '三月' }));
    expect(picks).toEqual(['2027-03-01']);
    expect(screen.queryByRole('dialog', { name: '选择月份' })).toBeNull();
  });

  it('a typed year counts only with four digits in 1900–2100; "回到今天" reports this month', () => {
    const picks = picker('2025-05-20');
    const year = screen.getByRole('textbox', { name: '年份' });
    fireEvent.change(year, { target: { value: '2200' } });
    fireEvent.click(screen.getByRole('button', { name: '一月' }));
    expect(picks).toEqual(['2025-01-01']);
    fireEvent.click(screen.getByRole('button', { name: /年 .* 月/ }));
    fireEvent.change(screen.getByRole('textbox', { name: '年份' }), { target: { value: '19x99' } });
    fireEvent.click(screen.getByRole('button', { name: '二月' }));
    fireEvent.click(screen.getByRole('button', { name: /年 .* 月/ }));
    fireEvent.click(screen.getByRole('button', { name: '回到今天' }));
    expect(picks).toEqual(['2025-01-01', '1999-02-01', '2025-06-01']);
  });
});
