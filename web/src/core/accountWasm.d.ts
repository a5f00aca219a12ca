// The account-rule functions of the wasm build (core/wasm/account_bindings.cpp), merged into the
// module's CoreModule. Not named account.d.ts: that name would declare account.ts itself.
import '@tessaly/core-wasm/tessaly-core.js';

declare module '@tessaly/core-wasm/tessaly-core.js' {
  interface CoreModule {
    isValidEmail(email: string): boolean;
    isValidPassword(password: string): boolean;
    isValidCode(code: string): boolean;
    deviceNameProblem(name: string): string;
  }
}
