// The task-filter functions of the wasm build (core/wasm/task_filter_bindings.cpp), merged into
// the module's CoreModule.
import '@tessaly/core-wasm/tessaly-core.js';

declare module '@tessaly/core-wasm/tessaly-core.js' {
  interface CoreModule {
    matchesFilter(tasksJson: string, filterJson: string): string;
    tagCounts(tasksJson: string): string;
    quadrants(tasksJson: string, today: string): string;
  }
}
