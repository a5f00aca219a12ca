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
  // By label: the role query is slow enough in jsdom to matter over a table of cases.
  const field = (name: '年' | '月' | '日') => screen.getByLabelText<HTMLInputElement>(name);
  const caption = () => document.querySelector('.cal-almanac__caption')!.textContent;
  const chips = (kind: string) =>
    [...document.querySelectorAll(`.cal-chip--${kind}`)].map((c) => c.textContent);
  return { field, caption, chips };
}

describe('AlmanacPanel', () => {
  type Commit = 'Enter' | 'leave';
  const commit = (field: HTMLElement, how: Commit) => {
    if (how === 'Enter') fireEvent.keyDown(field, { key: 'Enter' });
    else fireEvent.blur(field, { relatedTarget: null });
  };
  const problem = () => screen.queryByRole('alert')?.textContent ?? '';

  // [year, month, day, how, and either the day shown or the problem said]
  type Outcome = { shows: string } | { problem: string };
  it.each<[string, string, string, Commit, Outcome]>([
    ['2025', '2', '28', 'Enter', { shows: '2025年2月28日' }],
    ['2024', '2', '29', 'leave', { shows: '2024年2月29日' }],
    ['1900', '1', '1', 'Enter', { shows: '1900年1月1日' }],
    ['2100', '12', '31', 'leave', { shows: '2100年12月31日' }],
    ['2025', '2', '30', 'Enter', { problem: '2025年2月没有30日' }],
    ['2023', '2', '29', 'leave', { problem: '2023年2月没有29日' }],
    ['2025', '4', '31', 'Enter', { problem: '2025年4月没有31日' }],
    ['2025', '13', '1', 'Enter', { problem: '月份需在 1–12 之间' }],
    ['2025', '0', '10', 'leave', { problem: '月份需在 1–12 之间' }],
    ['2025', '6', '0', 'Enter', { problem: '日需在 1–31 之间' }],
    ['1899', '12', '31', 'Enter', { problem: '年份需在 1900–2100 之间' }],
    ['2101', '1', '1', 'leave', { problem: '年份需在 1900–2100 之间' }],
    ['abc', '6', '15', 'Enter', { problem: '请填写完整的年、月、日' }],
    ['2025', '', '15', 'leave', { problem: '请填写完整的年、月、日' }],
  ])('typed %s / %s / %s, taken by %s: %o', (y, m, d, how, outcome) => {
    const { field, caption } = almanac('2025-06-15');
    fireEvent.change(field('年'), { target: { value: y } });
    fireEvent.change(field('月'), { target: { value: m } });
    fireEvent.change(field('日'), { target: { value: d } });
    commit(field('日'), how);
    if ('shows' in outcome) {
      expect(caption()).toMatch(new RegExp(`^${outcome.shows} · 农历 `));
      expect(problem()).toBe('');
    } else {
      // Never another day: the shown day stays, and the boxes keep what was typed.
      expect(problem()).toBe(outcome.problem);
      expect(caption()).toMatch(/^2025年6月15日 · /);
      expect([field('年').value, field('月').value, field('日').value]).toEqual([
        y.replace(/\D/g, ''),
        m,
        d,
      ]);
      expect(field('日').getAttribute('aria-invalid')).toBe('true');
    }
  });

  it('does not jump to a day while the boxes are being typed in', () => {
    const { field, caption } = almanac('2025-06-15');
    // Keystroke by keystroke: "2" in the month, then "3" and "30" in the day; "1" and "13".
    for (const [name, value] of [
      ['月', '2'],
      ['日', '3'],
      ['日', '30'],
      ['月', '1'],
      ['月', '13'],
    ] as const) {
      fireEvent.change(field(name), { target: { value } });
      expect(caption(), `${name} ${value}`).toMatch(/^2025年6月15日 · /);
      expect(problem()).toBe('');
    }
    // Moving to another of the three boxes is not leaving them.
    fireEvent.blur(field('月'), { relatedTarget: field('日') });
    expect(problem()).toBe('');
    expect(caption()).toMatch(/^2025年6月15日 · /);
    fireEvent.change(field('月'), { target: { value: '12' } });
    fireEvent.keyDown(field('月'), { key: 'Enter' });
    expect(caption()).toMatch(/^2025年12月30日 · /);
  });

  it('Escape puts back the shown day; editing again clears the problem', () => {
    const { field, caption } = almanac('2025-06-15');
    fireEvent.change(field('日'), { target: { value: '31' } });
    fireEvent.keyDown(field('日'), { key: 'Enter' });
    expect(problem()).toBe('2025年6月没有31日');
    fireEvent.change(field('日'), { target: { value: '3' } });
    expect(problem()).toBe('');
    fireEvent.change(field('日'), { target: { value: '31' } });
    fireEvent.blur(field('日'));
    expect(problem()).toBe('2025年6月没有31日');
    fireEvent.keyDown(field('日'), { key: 'Escape' });
    expect(problem()).toBe('');
    expect(field('日')).toHaveProperty('value', '15');
    expect(caption()).toMatch(/^2025年6月15日 · /);
    // Leaving boxes that still name the shown day says nothing.
    fireEvent.blur(field('年'));
    expect(problem()).toBe('');
  });

  it('keeps digits only, at most four for the year and two for month and day', () => {
    const { field } = almanac('2025-06-15');
    for (const [name, typed, kept] of [
      ['日', '2a8', '28'],
      ['日', '123', '12'],
      ['月', '１x2', '2'],
      ['年', '20255', '2025'],
      ['年', 'abc', ''],
    ] as const) {
      fireEvent.change(field(name), { target: { value: typed } });
      expect(field(name), `${name} ${typed}`).toHaveProperty('value', kept);
    }
  });

  it('keeps the date of the caption on one line', () => {
    const { caption } = almanac('2025-12-31');
    const parts = [...document.querySelectorAll('.cal-almanac__caption .cal-almanac__part')];
    expect(parts.map((p) => p.textContent)).toEqual([
      '2025年12月31日',
      expect.stringMatching(/^农历 \S+月\S+$/),
      expect.stringMatching(/^\S{2}月\S{2}日$/),
    ]);
    expect(caption()).toBe(parts.map((p) => p.textContent).join(' · '));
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
