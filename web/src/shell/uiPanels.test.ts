import { describe, expect, it } from 'vitest';
import { memorySettingsStorage } from './settings';
import { CAL_VIEW_KEY, createUiPanels } from './uiPanels';

describe('UiPanels', () => {
  it.each([
    [undefined, 'month'],
    ['week', 'week'],
    ['quadrant', 'quadrant'],
    ['day', 'month'],
    ['', 'month'],
  ])('a stored view %s starts as %s', (stored, view) => {
    const storage = memorySettingsStorage(stored === undefined ? {} : { [CAL_VIEW_KEY]: stored });
    expect(createUiPanels(storage).getState().calView).toBe(view);
  });

  it('keeps the chosen view, and still switches when the storage refuses it', () => {
    const storage = memorySettingsStorage();
    const panels = createUiPanels(storage);
    panels.getState().setCalView('year');
    expect(storage.items.get(CAL_VIEW_KEY)).toBe('year');
    const broken = createUiPanels({
      getItem: () => {
        throw new Error('no storage');
      },
      setItem: () => {
        throw new Error('no storage');
      },
    });
    expect(broken.getState().calView).toBe('month');
    broken.getState().setCalView('week');
    expect(broken.getState().calView).toBe('week');
  });

  it('opens and closes each panel and carries one-shot requests', () => {
    const panels = createUiPanels(memorySettingsStorage());
    const s = () => panels.getState();
    s().openAccount();
    s().openAI();
    expect([s().accountOpen, s().aiOpen, s().habitOpen]).toEqual([true, true, false]);
    s().closeAccount();
    expect(s().accountOpen).toBe(false);
    s().setCmdTaskDate('2026-12-16');
    expect(s().cmdTaskDate).toBe('2026-12-16');
    s().setCmdTaskDate(null);
    expect(s().cmdTaskDate).toBeNull();
  });

  it('opens the history viewer for one record, then for all, and forgets the record on close', () => {
    const panels = createUiPanels(memorySettingsStorage());
    const s = () => panels.getState();
    s().openHistory({ kind: 'anniversary', id: 'a1' });
    expect([s().historyOpen, s().historyFilter]).toEqual([true, { kind: 'anniversary', id: 'a1' }]);
    s().closeHistory();
    expect([s().historyOpen, s().historyFilter]).toEqual([false, null]);
    s().openHistory();
    expect([s().historyOpen, s().historyFilter]).toEqual([true, null]);
  });
});
