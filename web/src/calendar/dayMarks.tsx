// Small pieces every calendar view draws the same way: the holiday badge, the Chinese-calendar
// label, a task line's marks, and the fonts and colours of the display settings.
import type { CSSProperties } from 'react';
import type { DayLabelKind, HolidayMark } from '../core';
import { DEFAULT_DISPLAY_SETTINGS, type CalendarFont } from '../shell/settings';
import type { Task } from '../store';
import { subtaskCount } from './taskLines';

const FONT_STACKS: Record<CalendarFont, string> = {
  system: 'var(--font-sans)',
  serif: "'Noto Serif CJK SC', 'Source Han Serif SC', 'Songti SC', SimSun, serif",
  monospace: "'Noto Sans Mono CJK SC', 'Sarasa Mono SC', ui-monospace, Menlo, monospace",
};

export function calendarFontFamily(font: CalendarFont): string {
  return FONT_STACKS[font];
}

export function HolidayBadge({ mark }: { mark: HolidayMark }) {
  const rest = mark.kind === 'rest';
  return (
    <span
      className={`cal-badge cal-badge--${mark.kind}`}
      title={rest ? mark.name : '调休补班'}
      aria-label={rest ? `休 ${mark.name}` : '班 调休补班'}
    >
      {rest ? '休' : '班'}
    </span>
  );
}

/** The label coloured by kind: festival red, solar term teal, fu amber, plain lunar text grey. */
export function DayLabelText({ text, kind }: { text: string; kind: DayLabelKind }) {
  return <span className={`cal-label cal-label--${kind || 'lunar'}`}>{text}</span>;
}

const PRIORITY_NAMES = { high: '高优先级', medium: '中优先级', low: '低优先级' } as const;

/** "✓", the priority dot, the time, the content and the subtask count of one task. */
export function TaskLineBody({ task }: { task: Task }) {
  const sub = subtaskCount(task);
  return (
    <>
      {task.completed && <span className="cal-task__check">✓</span>}
      {task.priority && (
        <span
          className={`cal-task__dot cal-task__dot--${task.priority}`}
          role="img"
          aria-label={PRIORITY_NAMES[task.priority]}
        />
      )}
      {task.time && <span className="cal-task__time">{task.time}</span>}
      <span className="cal-task__content">{task.content}</span>
      {sub && (
        <span className="cal-task__sub" title={sub.title}>
          {sub.text}
        </span>
      )}
    </>
  );
}

/**
 * A text colour of the display settings. The default colours stand for the plain text of the
 * page, which is light in dark mode; a colour the user chose is drawn as chosen.
 */
export function settingsColor(color: string): string {
  return color.toLowerCase() === DEFAULT_DISPLAY_SETTINGS.calendarColor ||
    color.toLowerCase() === DEFAULT_DISPLAY_SETTINGS.cellFontColor
    ? 'var(--cal-text)'
    : color;
}

export function cellTextStyle(size: number, color: string): CSSProperties {
  return { fontSize: `${size}px`, color: settingsColor(color) };
}
