// The texts and choices the timetable's screens share.
import type { WeekPattern } from '../../store';

export const WEEK_PATTERNS: readonly { value: WeekPattern; label: string }[] = [
  { value: 'all', label: '每周' },
  { value: 'odd', label: '单周' },
  { value: 'even', label: '双周' },
];

/** "每周", "单周" or "双周"; a value the program does not know reads as every week. */
export function patternLabel(pattern: string | null | undefined): string {
  return WEEK_PATTERNS.find((p) => p.value === pattern)?.label ?? '每周';
}

/** The badge a course tile carries: only odd- and even-week courses have one. */
export function patternBadge(pattern: string | null | undefined): string {
  return pattern === 'odd' || pattern === 'even' ? patternLabel(pattern) : '';
}

/** The colour swatches of the course editor; the first is a new course's colour. */
export const COURSE_COLORS = ['#0d9488', '#4f46e5', '#be123c', '#b45309', '#7e22ce'] as const;

/** Times shown as "start–end"; empty when the row has no times. */
export function timeRange(start: string, end: string): string {
  return start || end ? `${start}–${end}` : '';
}
