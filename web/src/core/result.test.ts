// The convention of the boundary (core/wasm/result.h), checked on the wasm build itself: every
// binding that can refuse its input answers {"ok": …} for input it reads and {"error": "…"} for
// input it cannot, never a bare sentinel, and never throws.
import { beforeAll, describe, expect, it } from 'vitest';
import { toDateKey } from './dates';
import { wasm } from './module';
import { answerOrNull, answerOrThrow, CoreRefusal } from './result';
import { initCoreForTests } from './testCases';

beforeAll(initCoreForTests);

const local = (ms: number) => new Date(ms).toISOString().replace('T', ' ').slice(0, 23);
const back = (civil: string) => Date.parse(civil.replace(' ', 'T') + 'Z');

/** Each fallible binding with input it reads and input it cannot. */
/** The page's zone, as the habit wrappers hand it to the core. */
const zone = (ms: number) => toDateKey(new Date(ms));

const bindings: [string, () => string, (() => string) | null][] = [
  ['dateKey', () => wasm().dateKey(2025, 1, 5), () => wasm().dateKey(2025, 2, 30)],
  ['splitDateKey', () => wasm().splitDateKey('2025-01-05'), () => wasm().splitDateKey('2025-1-5')],
  ['parseDateKey', () => wasm().parseDateKey('2025-02-30'), () => wasm().parseDateKey('x')],
  ['dayDiff', () => wasm().dayDiff('2025-01-05', '2025-01-01'), () => wasm().dayDiff('', '')],
  ['addDays', () => wasm().addDays('2025-01-05', 1), () => wasm().addDays('2025-01-05', 0.5)],
  ['addMonths', () => wasm().addMonths('2025-01-31', 1), () => wasm().addMonths('x', 1)],
  ['addYears', () => wasm().addYears('2024-02-29', 1), () => wasm().addYears('x', 1)],
  ['dayOfWeek', () => wasm().dayOfWeek('2025-01-05'), () => wasm().dayOfWeek('x')],
  ['monthRange', () => wasm().monthRange('2025-02-10'), () => wasm().monthRange('x')],
  ['lastDayOfMonth', () => wasm().lastDayOfMonth('2024-02'), () => wasm().lastDayOfMonth('x')],
  [
    'nthWeekdayOfMonth',
    () => wasm().nthWeekdayOfMonth(2025, 6, 5, 1),
    () => wasm().nthWeekdayOfMonth(2025, 13, 1, 1),
  ],
  [
    'gridDays',
    () => wasm().gridDays('2025-01', 0, 0, '2025-01-05'),
    () => wasm().gridDays('2025-13', 0, 0, '2025-01-05'),
  ],
  [
    'weekViewStart',
    () => wasm().weekViewStart('2025-01', '2025-01-05'),
    () => wasm().weekViewStart('2025-01', 'x'),
  ],
  [
    'nextOccurrence',
    () => wasm().nextOccurrence('2025-01-05 08:00:00.000', 'hourly'),
    () => wasm().nextOccurrence('2025-01-05', 'daily'),
  ],
  [
    'customRuleText',
    () => wasm().customRuleText('monthly_last', 0, 0, 0),
    () => wasm().customRuleText('daily', 0, 0, 0),
  ],
  [
    'repeatTexts',
    () => wasm().repeatTexts('[{"recurrence":"daily"}]'),
    () => wasm().repeatTexts('{'),
  ],
  [
    'lunarDayInfo',
    () => wasm().lunarDayInfo('2025-01-29'),
    () => wasm().lunarDayInfo('1799-12-31'),
  ],
  [
    'lunarDayText',
    () => wasm().lunarDayText(JSON.stringify(answerOrNull(wasm().lunarDayInfo('2025-01-29')))),
    () => wasm().lunarDayText('[]'),
  ],
  [
    'lunarHolidayMark',
    () => wasm().lunarHolidayMark('2025-01-05'),
    () => wasm().lunarHolidayMark('x'),
  ],
  ['lunarDate', () => wasm().lunarDate('2025-01-29'), () => wasm().lunarDate('x')],
  [
    'lunarMonthDayText',
    () => wasm().lunarMonthDayText('2025-01-29'),
    () => wasm().lunarMonthDayText(''),
  ],
  [
    'lunarGridCells',
    () => wasm().lunarGridCells('["2025-01-29"]'),
    () => wasm().lunarGridCells('["x"]'),
  ],
  [
    'lunarGridCellsFrom',
    () => wasm().lunarGridCellsFrom('2025-01-01', 3),
    () => wasm().lunarGridCellsFrom('2025-01-01', Number.NaN),
  ],
  [
    'parseSmartInput',
    () => wasm().parseSmartInput('明天', '2025-03-13'),
    () => wasm().parseSmartInput('明天', 'x'),
  ],
  ['takeHashTags', () => wasm().takeHashTags('#a', 5), () => wasm().takeHashTags('#a', 6)],
  [
    'countdownCards',
    () => wasm().countdownCards('[]', '2025-03-01'),
    () => wasm().countdownCards('{', '2025-03-01'),
  ],
  [
    'countdownMonthSummary',
    () => wasm().countdownMonthSummary('', '2025-03-01', 7),
    () => wasm().countdownMonthSummary('', '2025-03-01', 43),
  ],
  [
    'countdownDayLabels',
    () => wasm().countdownDayLabels('', '2025-03-01'),
    () => wasm().countdownDayLabels('[]', '2025-03-01'),
  ],
  [
    'matchesFilter',
    () => wasm().matchesFilter('[]', '{}'),
    () => wasm().matchesFilter('[]', '{"completion":"x"}'),
  ],
  ['tagCounts', () => wasm().tagCounts('[]'), () => wasm().tagCounts('{')],
  ['quadrants', () => wasm().quadrants('[]', '2026-03-10'), () => wasm().quadrants('[]', 'x')],
  [
    'milestoneLabels',
    () => wasm().milestoneLabels('{}', '2025-03-01'),
    () => wasm().milestoneLabels('[]', '2025-03-01'),
  ],
  [
    'readBirthdays',
    () => wasm().readBirthdays('BEGIN:VCARD\nEND:VCARD'),
    () => wasm().readBirthdays(''),
  ],
  ['countdownCategories', () => wasm().countdownCategories(), null],
  ['parseChineseNumber', () => wasm().parseChineseNumber('十二'), null],
  ['taskOrder', () => wasm().taskOrder('[[]]'), () => wasm().taskOrder('{}')],
  ['normalizeTags', () => wasm().normalizeTags('["a"]'), () => wasm().normalizeTags('7')],
  ['noteOrder', () => wasm().noteOrder('[]'), () => wasm().noteOrder('x')],
  [
    'habitBoard',
    () => wasm().habitBoard('[]', '2025-01-05', zone),
    () => wasm().habitBoard('[]', 'x', zone),
  ],
  [
    'habitDayCounts',
    () => wasm().habitDayCounts('[]', '["2025-01-05"]', zone),
    () => wasm().habitDayCounts('[]', '7', zone),
  ],
  [
    'habitDay',
    () => wasm().habitDay('[]', '2025-01-05', zone),
    () => wasm().habitDay('x', '2025-01-05', zone),
  ],
  ['postponeWindow', () => wasm().postponeWindow('2025-03-05'), () => wasm().postponeWindow('x')],
  [
    'rollRecurringTask',
    () => wasm().rollRecurringTask('{}', '2025-03-05', 1),
    () => wasm().rollRecurringTask('{}', '2025-03-05', 1.5),
  ],
  [
    'planAutoPostpone',
    () => wasm().planAutoPostpone('[]', true, '2025-03-05', 1, ''),
    () => wasm().planAutoPostpone('{}', true, '2025-03-05', 1, ''),
  ],
  [
    'reviewPlan',
    () => wasm().reviewPlan('单词', '', '2025-03-05'),
    () => wasm().reviewPlan('单词', '', 'x'),
  ],
  [
    'mergeRecords',
    () => wasm().mergeRecords('task', 'null', '{}', '{}'),
    () => wasm().mergeRecords('tasks', 'null', '{}', '{}'),
  ],
  [
    'planPushAnswer',
    () => wasm().planPushAnswer('[]', '{}', 1),
    () => wasm().planPushAnswer('{}', '{}', 1),
  ],
  [
    'mineVersion',
    () => wasm().mineVersion('{"entity":"task","ours":{},"theirs":{}}', 1),
    () => wasm().mineVersion('{}', 1),
  ],
  [
    'reminderPoll',
    () => wasm().reminderPoll('{"reminders":[],"now":1}', local, back),
    () => wasm().reminderPoll('{"now":1}', local, back),
  ],
  [
    'reminderEntries',
    () => wasm().reminderEntries('[]', 1, local, back),
    () => wasm().reminderEntries('[]', 1e300, local, back),
  ],
  ['readReminderLedger', () => wasm().readReminderLedger('{"a:0":1}'), null],
  ['reminderAdvanceDays', () => wasm().reminderAdvanceDays('[3,1]'), null],
  ['reminderRowTexts', () => wasm().reminderRowTexts('[]'), () => wasm().reminderRowTexts('[1]')],
  [
    'timetableWeekNumber',
    () => wasm().timetableWeekNumber('2025-09-01', '2025-09-10'),
    () => wasm().timetableWeekNumber('', '2025-09-10'),
  ],
  ['timetablePeriods', () => wasm().timetablePeriods('null'), null],
  [
    'timetableTermWeeks',
    () => wasm().timetableTermWeeks('18'),
    () => wasm().timetableTermWeeks('61'),
  ],
  [
    'timetableDays',
    () => wasm().timetableDays('[]', '[]', 'null'),
    () => wasm().timetableDays('x', '[]', 'null'),
  ],
  [
    'timetableWeek',
    () => wasm().timetableWeek('[]', 'null', '2025-09-10'),
    () => wasm().timetableWeek('[]', 'null', 'x'),
  ],
  [
    'timetableClashes',
    () => wasm().timetableClashes('[]', '{}'),
    () => wasm().timetableClashes('x', '{}'),
  ],
  ['nearestCity', () => wasm().nearestCity(31.2, 121.5), () => wasm().nearestCity(NaN, 1)],
  ['cityPath', () => wasm().cityPath('鼓楼区'), null],
  ['regionTable', () => wasm().regionTable(), null],
  ['holidayTableInfo', () => wasm().holidayTableInfo(), null],
  [
    'installHolidayTable',
    () => wasm().installHolidayTable('tessaly-holidays 1\nversion 1\n'),
    () => wasm().installHolidayTable('tessaly-holidays 1\nversion 1\nholiday\n'),
  ],
];

describe('answers of the wasm build', () => {
  it.each(bindings)('%s answers {ok} for input it reads', (_, good) => {
    const answer = JSON.parse(good()) as object;
    expect(Object.keys(answer)).toEqual(['ok']);
  });
  it.each(bindings.filter(([, , bad]) => bad !== null))(
    '%s answers {error} for input it cannot read',
    (_, __, bad) => {
      const answer = JSON.parse(bad!()) as { error?: unknown };
      expect(Object.keys(answer)).toEqual(['error']);
      expect(typeof answer.error).toBe('string');
      expect(answer.error).not.toBe('');
    },
  );
  it('answers a question without an answer with ok null, not an error', () => {
    expect(JSON.parse(wasm().nthWeekdayOfMonth(2025, 2, 5, 1))).toEqual({ ok: null });
    expect(JSON.parse(wasm().nextOccurrence('2025-01-05 08:00:00.000', 'hourly'))).toEqual({
      ok: null,
    });
    expect(JSON.parse(wasm().parseCustomRule('daily'))).toEqual({ ok: null });
    expect(JSON.parse(wasm().parseChineseNumber('明天'))).toEqual({ ok: null });
    expect(JSON.parse(wasm().lunarHolidayMark('2025-01-06'))).toEqual({ ok: null });
  });
});

describe('reading answers', () => {
  it('gives the value or null', () => {
    expect(answerOrNull<number>('{"ok":3}')).toBe(3);
    expect(answerOrNull<number>('{"error":"not a date key"}')).toBeNull();
  });
  it('throws a CoreRefusal naming what was refused and why', () => {
    expect(answerOrThrow<number[]>('{"ok":[1]}', 'a list')).toEqual([1]);
    expect(() => answerOrThrow('{"error":"not a list"}', 'a task list')).toThrow(
      new CoreRefusal('the core refused a task list: not a list'),
    );
  });
});
