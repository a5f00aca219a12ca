// The reminder-schedule functions of the wasm build (core/wasm/reminder_bindings.cpp), merged into
// the module's CoreModule.
import '@tessaly/core-wasm/tessaly-core.js';

declare module '@tessaly/core-wasm/tessaly-core.js' {
  interface CoreModule {
    reminderPoll(
      inputJson: string,
      toLocal: (ms: number) => string,
      fromLocal: (civil: string) => number,
    ): string;
    reminderEntries(
      remindersJson: string,
      now: number,
      toLocal: (ms: number) => string,
      fromLocal: (civil: string) => number,
    ): string;
    readReminderLedger(text: string): string;
    reminderAdvanceDays(valueJson: string): string;
    reminderFinishedAfterEdit(
      rule: string,
      count: number,
      hasCount: boolean,
      firedCount: number,
      wasFinished: boolean,
    ): boolean;
    reminderRowTexts(remindersJson: string): string;
  }
}
