// The habit functions of the wasm build (core/wasm/habit_bindings.cpp), merged into the module's
// CoreModule. Not named habits.d.ts: that name would declare habits.ts itself.
import '@tessaly/core-wasm/tessaly-core.js';

declare module '@tessaly/core-wasm/tessaly-core.js' {
  interface CoreModule {
    habitBoard(habitsJson: string, today: string): string;
    habitDayCounts(habitsJson: string, datesJson: string): string;
    habitDay(habitsJson: string, date: string): string;
    habitWeeklyTarget(schedule: string, given: number, fallback: number): number;
  }
}
