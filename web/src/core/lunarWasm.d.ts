// Declarations of core/wasm/lunar_bindings.cpp; they merge into the module's CoreModule. (A file
// named lunar.d.ts would be taken by TypeScript as the declaration of lunar.ts itself and never
// merge, hence the name.)
import '@tessaly/core-wasm/tessaly-core.js';

declare module '@tessaly/core-wasm/tessaly-core.js' {
  interface CoreModule {
    lunarDayInfo(key: string): string;
    lunarDayLabel(infoJson: string, fuFirstDayOnly: boolean, dateKey: string): string;
    lunarDayText(infoJson: string): string;
    lunarHolidayMark(key: string): string;
    holidayTableInfo(): string;
    installHolidayTable(text: string): string;
    lunarDate(key: string): string;
    lunarMonthDayText(key: string): string;
    lunarGridCells(keysJson: string): string;
    lunarGridCellsFrom(firstKey: string, count: number): string;
  }
}
