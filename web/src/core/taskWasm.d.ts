// The task-rule functions of the wasm build (core/wasm/task_bindings.cpp), merged into the
// module's CoreModule. Not named tasks.d.ts: that name would declare tasks.ts itself.
import '@tessaly/core-wasm/tessaly-core.js';

declare module '@tessaly/core-wasm/tessaly-core.js' {
  interface CoreModule {
    taskOrder(listsJson: string): string;
    normalizeTags(tagsJson: string): string;
  }
}
