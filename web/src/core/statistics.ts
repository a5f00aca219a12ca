// The statistics page's figures and the year view's shades, computed by the core
// (core/modules/statistics.h). Tasks and focus records cross as line lists of only the fields
// the figures read, encoded once to UTF-8 bytes, and the tasks' creation moments as a
// Float64Array: a whole account of tasks crosses in a few milliseconds where its JSON, or its
// moments written as decimal text, would take far longer to write and read.
import { localDate, splitDateKey } from './dates';
import { wasm } from './module';
import { answerOrThrow } from './result';

/** The fields of a task the figures read. */
export interface StatisticsTask {
  date: string;
  completed: boolean;
  /** Epoch milliseconds. */
  created_at: number;
  deleted_at?: number | null;
}

/** The fields of a focus record the figures read. */
export interface StatisticsFocusDay {
  date: string;
  sessions: readonly { m: number }[];
  deleted_at?: number | null;
}

/** The fields of an anniversary the upcoming milestones read. */
export interface StatisticsAnniversary {
  id: string;
  title: string;
  target_date: string;
  rules: readonly string[];
  category: string;
  calendar: string;
  color: string;
  deleted_at?: number | null;
}

/** One square of a heat map. */
export interface HeatSquare {
  date: string;
  /** Completed tasks, or focus minutes. */
  count: number;
  level: 0 | 1 | 2 | 3 | 4;
  /** "3月5日 · 完成 2 项", "3月5日 · 专注 50 分钟". */
  tip: string;
}

export interface CompletionRate {
  done: number;
  total: number;
  /** Rounded percentage; null when nothing was due. */
  percent: number | null;
}

export interface CreatedCompletedDay {
  date: string;
  created: number;
  completed: number;
  /** "3月5日 · 创建 2 / 完成 1". */
  tip: string;
}

export interface UpcomingMilestone {
  date: string;
  /** "3月5日". */
  short: string;
  title: string;
  label: string;
  color: string;
}

export interface FocusTrendWeek {
  /** The week's Monday. */
  monday: string;
  minutes: number;
  sessions: number;
  /** "2025-03-10 起 · 专注 50 分钟 / 2 番茄". */
  tip: string;
}

export interface StatisticsFigures {
  /** 52 weeks of 7 days, Monday first, column by column; the last column is this week. */
  yearHeat: HeatSquare[];
  week: CompletionRate;
  month: CompletionRate;
  lastMonth: CompletionRate;
  /** Last month's percentage after this month's; null unless both months have a rate. */
  arrow: { up: boolean; percent: number } | null;
  /** The 30 days ending today; `scale` is the largest count among them, at least 1. */
  bars: { scale: number; firstLabel: string; days: CreatedCompletedDay[] };
  /** The first eight milestones from tomorrow to 90 days ahead. */
  upcoming: UpcomingMilestone[];
  focus: {
    todayMinutes: number;
    todaySessions: number;
    weekMinutes: number;
    /** 26 weeks, laid out as `yearHeat`. */
    heat: HeatSquare[];
    /** The 12 weeks ending with this week; `scale` is the largest weekly minutes, at least 1. */
    trend: { scale: number; firstLabel: string; weeks: FocusTrendWeek[] };
  };
}

export interface StatisticsInput {
  /** Every task; deleted ones are left out here. */
  tasks: readonly StatisticsTask[];
  focusDays: readonly StatisticsFocusDay[];
  anniversaries: readonly StatisticsAnniversary[];
  /** Today's date key, from the page's clock. */
  today: string;
}

type Square = [string, number, HeatSquare['level'], string];

const encoder = new TextEncoder();

function bytes(text: string): Uint8Array {
  const encoded = encoder.encode(text);
  // A test environment's encoder may answer another realm's Uint8Array, which the wasm binding
  // does not take for bytes; only then is it copied, since a whole account's list is megabytes.
  return encoded instanceof Uint8Array ? encoded : Uint8Array.from(encoded);
}

/** A date a line can carry: a text without TAB or LF; anything else names no day. */
function lineDate(date: unknown): string {
  return typeof date === 'string' && !/[\t\n]/.test(date) ? date : '';
}

/** The live tasks of a list. */
function liveTasks(tasks: readonly StatisticsTask[]): readonly StatisticsTask[] {
  return tasks.some((t) => t.deleted_at) ? tasks.filter((t) => !t.deleted_at) : tasks;
}

/** The task list (core/modules/statistics.h): each live task's date and done flag. */
export function statisticsTaskList(tasks: readonly StatisticsTask[]): string {
  let text = '';
  for (const t of liveTasks(tasks)) text += `${lineDate(t.date)}${t.completed ? '\t1\n' : '\t0\n'}`;
  return text;
}

/** The creation moments of the live tasks, in the task list's order; NaN where there is none. */
export function statisticsCreatedMoments(tasks: readonly StatisticsTask[]): Float64Array {
  const live = liveTasks(tasks);
  const moments = new Float64Array(live.length);
  for (let i = 0; i < live.length; i++) {
    const at = live[i]!.created_at;
    moments[i] = typeof at === 'number' ? at : Number.NaN;
  }
  return moments;
}

/** The focus list: date and each session's whole minutes (the store keeps them 1 to 120). */
export function statisticsFocusList(days: readonly StatisticsFocusDay[]): string {
  const lines: string[] = [];
  for (const d of days) {
    if (d.deleted_at) continue;
    const minutes = Array.isArray(d.sessions)
      ? d.sessions
          .map((s) => Math.round(s.m))
          .filter((m) => m >= 0 && m <= 120)
          .join(',')
      : '';
    lines.push(`${lineDate(d.date)}\t${minutes}\n`);
  }
  return lines.join('');
}

function anniversaryJson(anniversaries: readonly StatisticsAnniversary[]): string {
  return JSON.stringify(
    anniversaries.map((a) => ({
      id: a.id,
      title: a.title,
      target_date: a.target_date,
      rules: a.rules,
      category: a.category,
      calendar: a.calendar,
      color: a.color,
      deleted_at: a.deleted_at ?? null,
    })),
  );
}

/** Local midnights of the 30 days ending `today` and of the day after, in the page's zone. */
function dayStarts(today: string): number[] {
  const parts = splitDateKey(today);
  if (!parts) throw new RangeError(`not a date key: ${today}`);
  const starts: number[] = [];
  for (let i = -29; i <= 1; i++) {
    starts.push(localDate(parts.year, parts.month, parts.day + i).getTime());
  }
  return starts;
}

interface RawFigures extends Omit<StatisticsFigures, 'yearHeat' | 'bars' | 'focus'> {
  yearHeat: Square[];
  bars: { scale: number; firstLabel: string; days: [string, number, number, string][] };
  focus: Omit<StatisticsFigures['focus'], 'heat' | 'trend'> & {
    heat: Square[];
    trend: { scale: number; firstLabel: string; weeks: [string, number, number, string][] };
  };
}

const squares = (rows: Square[]): HeatSquare[] =>
  rows.map(([date, count, level, tip]) => ({ date, count, level, tip }));

/** Every figure of the statistics page, in one call. */
export function statisticsFigures(input: StatisticsInput): StatisticsFigures {
  const raw = answerOrThrow<RawFigures>(
    wasm().statisticsFigures(
      bytes(statisticsTaskList(input.tasks)),
      statisticsCreatedMoments(input.tasks),
      bytes(statisticsFocusList(input.focusDays)),
      anniversaryJson(input.anniversaries),
      input.today,
      JSON.stringify(dayStarts(input.today)),
    ),
    'the statistics records or today',
  );
  return {
    ...raw,
    yearHeat: squares(raw.yearHeat),
    bars: {
      ...raw.bars,
      days: raw.bars.days.map(([date, created, completed, tip]) => ({
        date,
        created,
        completed,
        tip,
      })),
    },
    focus: {
      ...raw.focus,
      heat: squares(raw.focus.heat),
      trend: {
        ...raw.focus.trend,
        weeks: raw.focus.trend.weeks.map(([monday, minutes, sessions, tip]) => ({
          monday,
          minutes,
          sessions,
          tip,
        })),
      },
    },
  };
}

/** The upcoming milestones alone, for a page that follows changes of the anniversaries. */
export function statisticsUpcoming(
  anniversaries: readonly StatisticsAnniversary[],
  today: string,
): UpcomingMilestone[] {
  return answerOrThrow<UpcomingMilestone[]>(
    wasm().statisticsUpcoming(anniversaryJson(anniversaries), today),
    'an anniversary list or today',
  );
}

export interface YearCompletions {
  /** Every day of the year: completed tasks and heat level. */
  days: Record<string, [number, HeatSquare['level']]>;
  /** Completed per month, January first. */
  months: number[];
  total: number;
}

/** The year view's squares: completed tasks per day of `year` with their shade levels. */
export function yearCompletions(tasks: readonly StatisticsTask[], year: number): YearCompletions {
  return answerOrThrow<YearCompletions>(
    wasm().statisticsYearCompletions(bytes(statisticsTaskList(tasks)), year),
    'a task list or year',
  );
}
