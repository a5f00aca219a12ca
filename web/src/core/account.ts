// The rules of the account forms, the same ones the account service applies.
import { wasm } from './module';

/** Trimmed: characters without blanks or "@", "@", characters, ".", characters. */
export function isValidEmail(email: string): boolean {
  return wasm().isValidEmail(email);
}

/** 8 to 128 characters with at least one Latin letter and one digit. */
export function isValidPassword(password: string): boolean {
  return wasm().isValidPassword(password);
}

/** Exactly six digits after trimming. */
export function isValidCode(code: string): boolean {
  return wasm().isValidCode(code);
}

/** Why a device name is refused, or null when it is fine. */
export function deviceNameProblem(name: string): 'empty' | 'too_long' | null {
  const problem = wasm().deviceNameProblem(name);
  return problem === 'empty' || problem === 'too_long' ? problem : null;
}
