// @vitest-environment jsdom
// How search reaches the shell: the header entry, the dialog it opens, the route.
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { FEATURES } from '../features';
import { menuEntries, type FeaturePanel } from '../shell/feature';
import { DEFAULT_DISPLAY_SETTINGS } from '../shell/settings';
import { fakeWindowWidth, type FakeWindowWidth } from '../shell/ui/testMedia';
import { useUiPanels } from '../shell/uiPanels';
import { searchFeature } from './feature';
import { useSearchDialog } from './SearchDialog';

const allOn = {
  ...DEFAULT_DISPLAY_SETTINGS,
  showReminder: true,
  showNotes: true,
  showTimetable: true,
  showHabits: true,
};

let width: FakeWindowWidth;
beforeEach(() => {
  width = fakeWindowWidth(1400);
});
afterEach(() => {
  cleanup();
  width.restore();
  useSearchDialog.getState().closeSearch();
});

describe('the search feature', () => {
  it('puts 全局搜索 first among the header entries, and only there', () => {
    expect(menuEntries(FEATURES, 'header', allOn)[0]!.text).toBe('全局搜索');
    for (const place of ['tab', 'more'] as const) {
      expect(menuEntries(FEATURES, place, allOn).map((e) => e.text)).not.toContain('全局搜索');
    }
  });

  it('has the signed-in route /search', () => {
    expect(searchFeature.routes?.map((r) => [r.path, r.enabled])).toEqual([['/search', undefined]]);
  });

  it('opens the dialog from the header entry and closes it through its panel', () => {
    const panel = searchFeature.panels![0] as FeaturePanel;
    const mount = () => render(<>{panel.render(() => panel.close(useUiPanels.getState()))}</>);
    mount();
    expect(screen.queryByRole('dialog')).toBeNull();

    const entry = searchFeature.entries!.find((e) => e.label === '全局搜索')!;
    act(() => {
      if ('open' in entry.action) entry.action.open();
    });
    expect(screen.getByRole('dialog', { name: '全局搜索' })).toBeTruthy();

    act(() => screen.getByRole('button', { name: '关闭' }).click());
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('closes the dialog at sign-out, so the next account does not find it open', () => {
    useSearchDialog.getState().openSearch();
    searchFeature.reset!();
    expect(useSearchDialog.getState().open).toBe(false);
  });
});
