// The import and export functions of the wasm build (core/wasm/transfer_bindings.cpp), merged into
// the module's CoreModule.
import '@tessaly/core-wasm/tessaly-core.js';

declare module '@tessaly/core-wasm/tessaly-core.js' {
  interface CoreModule {
    transferWriteBackup(membersJson: string, exportedAt: number): string;
    transferWriteTaskCsv(tasksJson: string): string;
    transferExportFileName(localDateTime: string, extension: string): string;
    transferReadImport(text: string, today: string, toLocal: (ms: number) => string): string;
  }
}
