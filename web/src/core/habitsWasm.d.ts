// The habit functions of the wasm build (core/wasm/habit_bindings.cpp), merged into the module's
// CoreModule. Not named habits.d.ts: that name would declare habits.ts itself.
import '@tessaly/core-wasm/tessaly-core.js';

declare module '@tessaly/core-wasm/tessaly-core.js' {
  interface CoreModule {
    // `dateKeyOf`: the page's date key of an epoch-millisecond moment, which a habit's creation
    // day is read with.
    habitBoard(habitsJson: string, today: string, dateKeyOf: (ms: number) => string): string;
    habitDayCounts(
      habitsJson: string,
      datesJson: string,
      dateKeyOf: (ms: number) => string,
    ): string;
    habitDay(habitsJson: string, date: string, dateKeyOf: (ms: number) => string): string;
    habitWeeklyTarget(schedule: string, given: number, fallback: number): number;
  }
}
