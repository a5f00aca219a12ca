// The note-order function of the wasm build (core/wasm/note_bindings.cpp), merged into the
// module's CoreModule.
import '@tessaly/core-wasm/tessaly-core.js';

declare module '@tessaly/core-wasm/tessaly-core.js' {
  interface CoreModule {
    noteOrder(notesJson: string): string;
  }
}
