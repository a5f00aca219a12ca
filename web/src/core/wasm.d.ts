// The Emscripten module built from core/. Each core/wasm/*_bindings.cpp exports a group of
// functions; a group's TypeScript declarations may live beside its wrapper and merge into
// CoreModule. A `string` answer of a function that can refuse its input is the JSON text
// {"ok": …} or {"error": …}, read by result.ts.
declare module '@tessaly/core-wasm/tessaly-core.js' {
  export interface CoreModuleOptions {
    wasmBinary?: ArrayBuffer | Uint8Array;
    locateFile?: (path: string, prefix: string) => string;
  }
  export interface CoreModule {
    coreVersion(): string;
    dateKey(year: number, month: number, day: number): string;
    splitDateKey(key: string): string;
    parseDateKey(key: string): string;
    dayDiff(a: string, b: string): string;
    addDays(key: string, n: number): string;
    addMonths(key: string, n: number): string;
    addYears(key: string, n: number): string;
    isValidDateKey(key: string): boolean;
    dayOfWeek(key: string): string;
    isLeapYear(year: number): boolean;
    monthRange(key: string): string;
    lastDayOfMonth(monthKey: string): string;
    nthWeekdayOfMonth(year: number, month: number, n: number, isoWeekday: number): string;
    gridDays(monthKey: string, weeks: number, hiddenMask: number, todayKey: string): string;
    weekViewStart(monthKey: string, todayKey: string): string;
    nextOccurrence(from: string, rule: string): string;
    parseCustomRule(rule: string): string;
    isCustomRule(rule: string): boolean;
    customRuleText(kind: string, a: number, b: number, c: number): string;
    recurrenceLabel(rule: string): string;
    repeatTexts(recordsJson: string): string;
  }
  const createTessalyCore: (options?: CoreModuleOptions) => Promise<CoreModule>;
  export default createTessalyCore;
}

declare module '@tessaly/core-wasm/tessaly-core.wasm?url' {
  const url: string;
  export default url;
}
