// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import { RulePicker } from './RulePicker';

beforeAll(initCoreForTests);
afterEach(cleanup);

/** The picker with its value held like a dialog holds it; every change is recorded. */
function setup(initial: string, anchor?: string) {
  const changes: string[] = [];
  function Holder() {
    const [rule, setRule] = useState(initial);
    return (
      <RulePicker
        value={rule}
        anchor={anchor}
        onChange={(r) => {
          changes.push(r);
          setRule(r);
        }}
      />
    );
  }
  render(<Holder />);
  const list = screen.getByRole('listbox', { name: '重复规则' });
  const options = () => within(list).getAllByRole('option');
  const selected = () => options().find((o) => o.getAttribute('aria-selected') === 'true');
  return { changes, list, options, selected };
}

describe('RulePicker list box', () => {
  it('offers the plain rules and sets one at once', () => {
    const { changes, options, selected } = setup('');
    expect(options().map((o) => o.textContent)).toEqual([
      '不重复',
      '每天',
      '每周',
      '每月',
      '每年',
      '自定义…',
    ]);
    expect(selected()?.textContent).toBe('不重复');
    fireEvent.click(screen.getByRole('option', { name: '每周' }));
    expect(changes).toEqual(['weekly']);
    expect(selected()?.textContent).toBe('每周');
    expect(screen.queryByRole('group', { name: '自定义重复' })).toBeNull();
  });

  it('captions the custom choice with a custom rule and selects it', () => {
    const { options, selected } = setup('every_n_days:3');
    expect(options()[5]?.textContent).toBe('每 3 天');
    expect(selected()).toBe(options()[5]);
  });

  it('selects nothing for an unrecognised rule and keeps it', () => {
    const { changes, selected, options } = setup('hourly');
    expect(selected()).toBeUndefined();
    expect(options()[5]?.textContent).toBe('自定义…');
    expect(changes).toEqual([]);
  });

  it('is usable from the keyboard', () => {
    const { changes, list } = setup('');
    fireEvent.keyDown(list, { key: 'ArrowRight' });
    fireEvent.keyDown(list, { key: 'ArrowRight' });
    fireEvent.keyDown(list, { key: 'Enter' });
    expect(changes).toEqual(['weekly']);
    fireEvent.keyDown(list, { key: 'End' });
    fireEvent.keyDown(list, { key: ' ' });
    expect(screen.getByRole('group', { name: '自定义重复' })).toBeTruthy();
  });
});

describe('RulePicker custom panel', () => {
  it('opens without changing the rule, starting from every 2 days', () => {
    const { changes } = setup('daily');
    fireEvent.click(screen.getByRole('option', { name: '自定义…' }));
    expect(changes).toEqual([]);
    expect(screen.getByRole('button', { name: '每 N 天' }).getAttribute('aria-pressed')).toBe(
      'true',
    );
    expect((screen.getByLabelText('间隔天数（2-365）') as HTMLInputElement).value).toBe('2');
    fireEvent.click(screen.getByRole('button', { name: '每 N 天' }));
    expect(changes).toEqual(['every_n_days:2']);
  });

  it.each([
    ['400', 'every_n_days:365'],
    ['7.9', 'every_n_days:7'],
    ['1', 'every_n_days:2'],
    ['', 'every_n_days:2'],
    ['30', 'every_n_days:30'],
  ])('an interval typed as "%s" sets %s', (typed, rule) => {
    const { changes } = setup('every_n_days:5');
    fireEvent.click(screen.getByRole('option', { name: '每 5 天' }));
    fireEvent.change(screen.getByLabelText('间隔天数（2-365）'), { target: { value: typed } });
    expect(changes.at(-1)).toBe(rule);
  });

  it('builds the yearly n-th weekday rule from its three lists', () => {
    const { changes, options } = setup('');
    fireEvent.click(screen.getByRole('option', { name: '自定义…' }));
    fireEvent.click(screen.getByRole('button', { name: '每年第 X 个周几' }));
    expect(changes.at(-1)).toBe('yearly_nth_week:6-3-7');
    const months = screen.getByLabelText('月份') as HTMLSelectElement;
    expect(Array.from(months.options, (o) => o.textContent)).toEqual(
      Array.from({ length: 12 }, (_, i) => `${i + 1} 月`),
    );
    fireEvent.change(months, { target: { value: '12' } });
    fireEvent.change(screen.getByLabelText('第几个'), { target: { value: '1' } });
    fireEvent.change(screen.getByLabelText('周几'), { target: { value: '4' } });
    expect(changes.at(-1)).toBe('yearly_nth_week:12-1-4');
    expect(options()[5]?.textContent).toBe('每年 12 月第 1 个周四');
  });

  it('starts from the values of the current yearly rule', () => {
    setup('yearly_nth_week:11-4-4');
    fireEvent.click(screen.getByRole('option', { name: '每年 11 月第 4 个周四' }));
    expect((screen.getByLabelText('月份') as HTMLSelectElement).value).toBe('11');
    expect((screen.getByLabelText('第几个') as HTMLSelectElement).value).toBe('4');
    expect((screen.getByLabelText('周几') as HTMLSelectElement).value).toBe('4');
  });

  it('sets the last-day rule with its hint, and closes on 完成 keeping the rule', () => {
    const onChange = vi.fn();
    render(<RulePicker value="" onChange={onChange} />);
    fireEvent.click(screen.getByRole('option', { name: '自定义…' }));
    fireEvent.click(screen.getByRole('button', { name: '每月最后一天' }));
    expect(onChange).toHaveBeenLastCalledWith('monthly_last');
    cleanup();
    const { changes } = setup('monthly_last');
    fireEvent.click(screen.getByRole('option', { name: '每月最后一天' }));
    expect(screen.getByText('小月自动落当月最后一天（2 月 → 28/29 日）')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '完成' }));
    expect(screen.queryByRole('group', { name: '自定义重复' })).toBeNull();
    expect(changes).toEqual([]);
  });
});

describe('RulePicker lunar and working-day rules', () => {
  it("starts the lunar yearly rule from the item's lunar date, leap month included", () => {
    // 2025-08-08 is 闰六月十五.
    const { changes, options } = setup('', '2025-08-08');
    fireEvent.click(screen.getByRole('option', { name: '自定义…' }));
    fireEvent.click(screen.getByRole('button', { name: '农历每年' }));
    expect(changes.at(-1)).toBe('lunar_yearly:L6-15');
    expect(options()[5]?.textContent).toBe('农历每年闰六月十五');
    fireEvent.click(screen.getByRole('checkbox', { name: '闰月' }));
    fireEvent.change(screen.getByLabelText('农历月份'), { target: { value: '12' } });
    fireEvent.change(screen.getByLabelText('农历日'), { target: { value: '8' } });
    expect(changes.at(-1)).toBe('lunar_yearly:12-8');
    expect(options()[5]?.textContent).toBe('农历每年腊月初八');
  });

  it('sets the lunar monthly rule and reopens on its values', () => {
    const { changes } = setup('lunar_monthly:30', '2025-01-01');
    fireEvent.click(screen.getByRole('option', { name: '农历每月三十' }));
    expect((screen.getByLabelText('农历日') as HTMLSelectElement).value).toBe('30');
    fireEvent.change(screen.getByLabelText('农历日'), { target: { value: '1' } });
    expect(changes).toEqual(['lunar_monthly:1']);
  });

  it.each([
    ['2025-03-03', false],
    ['2099-03-03', true],
  ])('says when the year of %s has no holiday schedule (%s)', (anchor, warned) => {
    const { changes } = setup('', anchor);
    fireEvent.click(screen.getByRole('option', { name: '自定义…' }));
    fireEvent.click(screen.getByRole('button', { name: '法定工作日' }));
    expect(changes.at(-1)).toBe('workdays');
    expect(
      screen.getByText(/避开法定节假日，含调休补班日（节假日安排：2004–\d{4} 年）/),
    ).toBeTruthy();
    expect(screen.queryByText('2099 年的节假日安排尚未收录，暂按周一至周五计算') !== null).toBe(
      warned,
    );
  });
});
