// Declarations of core/wasm/postpone_bindings.cpp; they merge into the module's CoreModule.
// (Named so that TypeScript does not take it for the declaration of postpone.ts.)
import '@tessaly/core-wasm/tessaly-core.js';

declare module '@tessaly/core-wasm/tessaly-core.js' {
  interface CoreModule {
    postponeWindow(today: string): string;
    rollRecurringTask(taskJson: string, today: string, now: number): string;
    planAutoPostpone(
      tasksJson: string,
      autoPostpone: boolean,
      today: string,
      now: number,
      lastRun: string,
    ): string;
    reviewPlan(name: string, firstDate: string, today: string): string;
  }
}
