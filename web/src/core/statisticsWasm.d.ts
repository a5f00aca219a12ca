// The statistics functions of the wasm build (core/wasm/statistics_bindings.cpp), merged into the
// module's CoreModule.
import '@tessaly/core-wasm/tessaly-core.js';

declare module '@tessaly/core-wasm/tessaly-core.js' {
  interface CoreModule {
    /** The task and focus lists (core/modules/statistics.h) as text or as their UTF-8 bytes. */
    statisticsFigures(
      taskList: string | Uint8Array,
      createdMoments: Float64Array | readonly number[],
      focusList: string | Uint8Array,
      anniversariesJson: string,
      today: string,
      dayStartsJson: string,
    ): string;
    statisticsUpcoming(anniversariesJson: string, today: string): string;
    statisticsYearCompletions(taskList: string | Uint8Array, year: number): string;
  }
}
