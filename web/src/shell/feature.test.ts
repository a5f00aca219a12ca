// The list of features as the shell reads it: the menu entries of each place in order with their
// own labels and switches, the settings entries the features own, and the kinds' registration.
import { describe, expect, it } from 'vitest';
import { FEATURES } from '../features';
import type { SyncKind } from '../store';
import { installFeatures, menuEntries, settingsActions, type Feature } from './feature';
import { DEFAULT_DISPLAY_SETTINGS, type DisplaySettings } from './settings';

const allOn: DisplaySettings = {
  ...DEFAULT_DISPLAY_SETTINGS,
  showReminder: true,
  showNotes: true,
  showTimetable: true,
  showHabits: true,
};
const allOff: DisplaySettings = {
  ...allOn,
  showReminder: false,
  showNotes: false,
  showTimetable: false,
  showHabits: false,
};

const texts = (settings: DisplaySettings, place: 'header' | 'tab' | 'more') =>
  menuEntries(FEATURES, place, settings).map((e) => e.text);

describe('menu entries of the features of this build', () => {
  it.each([
    [
      'header',
      allOn,
      [
        '全局搜索',
        '智能过滤',
        '闹铃提醒',
        '笔记',
        '课程表',
        '习惯打卡',
        '倒数日列表',
        '统计',
        '番茄钟',
        'AI 助手',
        '倒数日',
      ],
    ],
    ['tab', allOn, ['倒数日', '笔记', '课表']],
    ['more', allOn, [' 闹铃提醒', ' 习惯打卡', ' 统计', ' 番茄钟', ' AI 助手', ' 复习计划']],
    [
      'header',
      allOff,
      ['全局搜索', '智能过滤', '倒数日列表', '统计', '番茄钟', 'AI 助手', '倒数日'],
    ],
    ['tab', allOff, ['倒数日']],
    ['more', allOff, [' 统计', ' 番茄钟', ' AI 助手', ' 复习计划']],
  ] as const)('%s with %#', (place, settings, want) => {
    expect(texts(settings, place)).toEqual(want);
  });

  it('names each module switch once per place: one switch hides it everywhere', () => {
    const withoutTimetable = { ...allOn, showTimetable: false };
    expect(texts(withoutTimetable, 'header')).toEqual([
      '全局搜索',
      '智能过滤',
      '闹铃提醒',
      '笔记',
      '习惯打卡',
      '倒数日列表',
      '统计',
      '番茄钟',
      'AI 助手',
      '倒数日',
    ]);
    expect(texts(withoutTimetable, 'tab')).toEqual(['倒数日', '笔记']);
  });
});

describe('menuEntries', () => {
  const feature = (id: string, entries: Feature['entries']): Feature => ({ id, entries });
  const open = { open: () => undefined };

  it('orders by rank across features and keeps the list order on equal ranks', () => {
    const list = [
      feature('a', [{ label: 'A', action: open, more: { rank: 30 } }]),
      feature('b', [
        { label: 'B', action: open, more: { rank: 10, label: ' B' } },
        { label: 'C', action: open, more: { rank: 30 } },
      ]),
    ];
    expect(menuEntries(list, 'more', allOn).map((e) => e.text)).toEqual([' B', 'A', 'C']);
    expect(menuEntries(list, 'header', allOn)).toEqual([]);
  });
});

describe('installFeatures', () => {
  const store = { merge: () => undefined, hydrate: () => undefined };
  const withKind = (id: string, kind: SyncKind): Feature => ({
    id,
    kinds: [{ kind, store } as never],
  });

  it('binds every feature to the session', () => {
    const bound: string[] = [];
    installFeatures(
      [
        { id: 'a', bind: (s) => bound.push(`a:${s.userId()}`) },
        { id: 'b', bind: (s) => bound.push(`b:${s.userId()}`) },
      ],
      { userId: () => 'u1' },
    );
    expect(bound).toEqual(['a:u1', 'b:u1']);
  });

  it('refuses a kind claimed by two features', () => {
    expect(() =>
      installFeatures([withKind('a', 'focus'), withKind('b', 'focus')], { userId: () => '' }),
    ).toThrow('kind "focus" is registered twice');
  });

  it('every synchronised kind of this build has exactly one store', () => {
    const kinds = FEATURES.flatMap((f) => (f.kinds ?? []).map((k) => k.kind));
    expect(new Set(kinds).size).toBe(kinds.length);
    expect([...kinds].sort()).toEqual([
      'anniversary',
      'class',
      'focus',
      'habit',
      'note',
      'reminder',
      'task',
    ]);
  });

  it('the settings entries the features own', () => {
    expect(Object.keys(settingsActions(FEATURES)).sort()).toEqual([
      'alarmSound',
      'autoPostpone',
      'export',
      'history',
      'import',
      'version',
      'weather',
    ]);
  });
});
