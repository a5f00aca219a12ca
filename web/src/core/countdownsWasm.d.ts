// The countdown-day and birthday-import functions of the wasm build
// (core/wasm/countdown_bindings.cpp), merged into the module's CoreModule.
import '@tessaly/core-wasm/tessaly-core.js';

declare module '@tessaly/core-wasm/tessaly-core.js' {
  interface CoreModule {
    /** The label list (core/countdowns/countdown.h) as text or as its UTF-8 bytes. */
    countdownMonthSummary(
      labelList: string | Uint8Array,
      firstDay: string,
      dayCount: number,
    ): string;
    countdownDayLabels(labelList: string | Uint8Array, day: string): string;
    countdownCards(anniversariesJson: string, today: string): string;
    milestoneLabels(anniversaryJson: string, day: string): string;
    countdownCategories(): string;
    countdownRuleName(rule: string): string;
    readBirthdays(text: string): string;
  }
}
