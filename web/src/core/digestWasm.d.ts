// The daily-digest functions of the wasm build (core/wasm/digest_bindings.cpp), merged into the
// module's CoreModule.
import '@tessaly/core-wasm/tessaly-core.js';

declare module '@tessaly/core-wasm/tessaly-core.js' {
  interface CoreModule {
    digestMinutes(digestTime: string): number;
    digestDue(nowMinutes: number, digestTime: string, lastHandled: string, today: string): string;
    digestText(tasks: number, reminders: number, anniversaries: number): string;
    digestAnniversaryCount(recordsJson: string, today: string): string;
  }
}
