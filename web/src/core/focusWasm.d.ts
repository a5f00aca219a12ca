// The focus-timer functions of the wasm build (core/wasm/focus_bindings.cpp), merged into the
// module's CoreModule.
import '@tessaly/core-wasm/tessaly-core.js';

declare module '@tessaly/core-wasm/tessaly-core.js' {
  interface CoreModule {
    focusOperate(timerJson: string, operation: string, now: number): string;
    focusTick(timerJson: string, now: number): string;
    focusReadConfig(text: string, baseJson: string): string;
    focusDisplay(timerJson: string, now: number): string;
    focusNotice(from: string, to: string): string;
  }
}
