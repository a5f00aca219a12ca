// Declarations of core/wasm/timetable_bindings.cpp; they merge into the module's CoreModule.
// (Named so that TypeScript does not take it for the declaration of timetable.ts.)
import '@tessaly/core-wasm/tessaly-core.js';

declare module '@tessaly/core-wasm/tessaly-core.js' {
  interface CoreModule {
    timetableWeekNumber(termStart: string, date: string): string;
    timetableVisibleInWeek(pattern: string, week: number, termWeeks: number): boolean;
    timetablePatternsOverlap(a: string, b: string): boolean;
    timetableValidPeriods(periodsJson: string): boolean;
    timetablePeriodOutOfOrder(periodsJson: string): number;
    timetableCourseTimes(start: string, end: string): string;
    timetablePeriods(configJson: string): string;
    timetableTermWeeks(text: string): string;
    timetableDays(datesJson: string, coursesJson: string, configJson: string): string;
    timetableWeek(coursesJson: string, configJson: string, today: string): string;
    timetableClashes(coursesJson: string, candidateJson: string): string;
  }
}
