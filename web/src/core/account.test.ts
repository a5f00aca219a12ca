import { beforeAll, describe, expect, it } from 'vitest';
import { deviceNameProblem, isValidCode, isValidEmail, isValidPassword } from './account';
import { initCoreForTests, loadCases } from './testCases';

interface Case<T> {
  text: string;
  want: T;
}
interface AccountTable {
  isValidEmail: Case<boolean>[];
  isValidPassword: Case<boolean>[];
  isValidCode: Case<boolean>[];
  deviceNameProblem: Case<'none' | 'empty' | 'too_long'>[];
}

const table = loadCases<AccountTable>('account_cases.json');

beforeAll(initCoreForTests);

describe('account rules in the wasm build', () => {
  it.each(table.isValidEmail)('isValidEmail("$text") = $want', ({ text, want }) => {
    expect(isValidEmail(text)).toBe(want);
  });
  it.each(table.isValidPassword)('isValidPassword("$text") = $want', ({ text, want }) => {
    expect(isValidPassword(text)).toBe(want);
  });
  it.each(table.isValidCode)('isValidCode("$text") = $want', ({ text, want }) => {
    expect(isValidCode(text)).toBe(want);
  });
  it.each(table.deviceNameProblem)('deviceNameProblem("$text") = $want', ({ text, want }) => {
    expect(deviceNameProblem(text)).toBe(want === 'none' ? null : want);
  });
});
