// Declarations of core/wasm/input_bindings.cpp; they merge into the module's CoreModule. (Named
// so that TypeScript does not take it for the declaration of smartInput.ts.)
import '@tessaly/core-wasm/tessaly-core.js';

declare module '@tessaly/core-wasm/tessaly-core.js' {
  interface CoreModule {
    parseSmartInput(text: string, today: string): string;
    parseChineseNumber(text: string): string;
    takeHashTags(text: string, room: number): string;
  }
}
