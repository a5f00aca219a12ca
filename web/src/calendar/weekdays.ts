// Weekday labels, Monday first, with their day-of-week numbers (0 = Sunday … 6 = Saturday).
export const WEEKDAYS_MONDAY_FIRST = [
  { dayOfWeek: 1, short: '一', long: '周一' },
  { dayOfWeek: 2, short: '二', long: '周二' },
  { dayOfWeek: 3, short: '三', long: '周三' },
  { dayOfWeek: 4, short: '四', long: '周四' },
  { dayOfWeek: 5, short: '五', long: '周五' },
  { dayOfWeek: 6, short: '六', long: '周六' },
  { dayOfWeek: 0, short: '日', long: '周日' },
] as const;

/** "周一" … "周日" by ISO weekday 1 (Monday) … 7 (Sunday). */
export function isoWeekdayLong(isoWeekday: number): string {
  return WEEKDAYS_MONDAY_FIRST[isoWeekday - 1]?.long ?? '';
}

/** "周日" … "周六" by day-of-week number 0 (Sunday) … 6 (Saturday). */
export function weekdayLong(dayOfWeek: number): string {
  return WEEKDAYS_MONDAY_FIRST.find((w) => w.dayOfWeek === dayOfWeek)?.long ?? '';
}
