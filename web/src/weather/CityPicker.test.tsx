// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import { CITY_PLACEHOLDER, CityPicker, type CityPick } from './CityPicker';

beforeAll(initCoreForTests);
afterEach(cleanup);

const crumbs = () =>
  within(screen.getByRole('navigation', { name: '已选层级' }))
    .getAllByRole('button')
    .map((b) => b.textContent);
const field = () => screen.getByRole('button', { expanded: false });
/** A grid entry, by its tooltip (a role query over a few hundred buttons is slow in jsdom). */
const entry = (name: string) => screen.getByTitle(name);
const crumb = (name: string) =>
  within(screen.getByRole('navigation', { name: '已选层级' })).getByRole('button', { name });

function open(current: string | null) {
  const onPick = vi.fn<(pick: CityPick) => void>();
  const view = render(<CityPicker current={current} onPick={onPick} />);
  return { onPick, view };
}

// The first render loads the whole region table; on a busy machine that alone can take seconds.
describe('CityPicker', { timeout: 30_000 }, () => {
  it.each([
    [null, CITY_PLACEHOLDER],
    ['东城区', '北京市 东城区'],
    ['鼓楼区', '江苏省 南京市 鼓楼区'],
    ['北京市·东城区', '北京市·东城区'],
  ])('shows the path of %j as %j', (current, text) => {
    open(current);
    expect(field().textContent).toBe(text);
  });

  it('walks down and back up the breadcrumb and picks a district with its path', () => {
    const { onPick } = open(null);
    fireEvent.click(field());
    expect(crumbs()).toEqual(['全国']);
    fireEvent.click(entry('广东省'));
    fireEvent.click(entry('广州市'));
    expect(crumbs()).toEqual(['全国', '广东省', '广州市']);
    expect(crumb('广州市').getAttribute('aria-current')).toBe('location');

    // Back to the province, then into another city.
    fireEvent.click(crumb('广东省'));
    expect(crumbs()).toEqual(['全国', '广东省']);
    fireEvent.click(entry('深圳市'));
    fireEvent.click(entry('南山区'));

    expect(onPick).toHaveBeenCalledTimes(1);
    const pick = onPick.mock.calls[0]![0];
    expect(pick).toMatchObject({ name: '南山区', path: ['广东省', '深圳市', '南山区'] });
    expect(pick.lat).toBeGreaterThan(22);
    expect(pick.lat).toBeLessThan(23);
    expect(pick.lng).toBeGreaterThan(113);
    expect(pick.lng).toBeLessThan(115);
    // Closed, and at the top again when reopened.
    expect(screen.queryByRole('navigation', { name: '已选层级' })).toBeNull();
    fireEvent.click(field());
    expect(crumbs()).toEqual(['全国']);
  });

  it('"全国" goes back to the top level; a leaf of the second level is picked at once', () => {
    const { onPick } = open(null);
    fireEvent.click(field());
    fireEvent.click(entry('北京市'));
    fireEvent.click(crumb('全国'));
    expect(crumbs()).toEqual(['全国']);
    fireEvent.click(entry('北京市'));
    fireEvent.click(entry('朝阳区'));
    expect(onPick.mock.calls[0]![0]).toMatchObject({ name: '朝阳区', path: ['北京市', '朝阳区'] });
  });

  it('highlights the entry named like the last element of the current path', () => {
    open('鼓楼区');
    fireEvent.click(field());
    fireEvent.click(entry('福建省'));
    fireEvent.click(entry('福州市'));
    // Same name under another city: the highlight follows the name.
    expect(entry('鼓楼区').getAttribute('aria-pressed')).toBe('true');
    expect(entry('台江区').getAttribute('aria-pressed')).toBe('false');
  });

  it('closes on a press outside on the wide layout', () => {
    render(
      <div>
        <p>outside</p>
        <CityPicker current={null} onPick={() => {}} />
      </div>,
    );
    fireEvent.click(field());
    expect(screen.getByRole('navigation', { name: '已选层级' })).toBeTruthy();
    fireEvent.mouseDown(screen.getByText('outside'));
    expect(screen.queryByRole('navigation', { name: '已选层级' })).toBeNull();
  });
});
