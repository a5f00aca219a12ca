// Accounts made over the service's API as a user would make them (captcha, mailed code,
// verification, sign-in), for tests that need a real signed-in session without the screens.
// The captcha answer and the mailed code are read from the service's data directory.
import { captchaAnswer, e2eDataDir, mailedCode } from './server';

/** Sends one API request (path under /api/v1) and resolves to the answer's `data`. */
export type ApiCall = <T>(method: 'GET' | 'POST', path: string, body?: object) => Promise<T>;

export interface SavedSession {
  userId: string;
  username: string;
  email: string;
  deviceId: string;
  accessToken: string;
  refreshToken: string;
}

export const TEST_PASSWORD = 'e2e-password-1';

let accounts = 0;

async function solvedCaptcha(call: ApiCall, dataDir: string): Promise<string> {
  const { id } = await call<{ id: string }>('GET', '/captcha/challenge');
  await call('POST', '/captcha/verify', { id, x: captchaAnswer(id, dataDir) });
  return id;
}

/** The saved session a sign-in or registration answer gives. */
export function sessionOf(result: Record<string, string>): SavedSession {
  return {
    userId: result.user_id!,
    username: result.username!,
    email: result.email!,
    deviceId: result.device_id!,
    accessToken: result.access_token!,
    refreshToken: result.refresh_token!,
  };
}

/** Registers and verifies a new account, signing in the device `deviceId`. */
export async function registerAccount(
  call: ApiCall,
  deviceId: string = crypto.randomUUID(),
  dataDir = e2eDataDir,
): Promise<SavedSession> {
  const email = `测试用户${Date.now()}${++accounts}@example.cn`;
  const captcha = await solvedCaptcha(call, dataDir);
  await call('POST', '/auth/register', { email, password: TEST_PASSWORD, captcha_id: captcha });
  const result = await call<Record<string, string>>('POST', '/auth/verify-email', {
    email,
    code: mailedCode(email, dataDir),
    device_id: deviceId,
    device_name: 'e2e',
    device_type: 'web',
  });
  return sessionOf(result);
}

/** Signs another device in to an account made by `registerAccount`. */
export async function signInDevice(
  call: ApiCall,
  email: string,
  deviceId: string = crypto.randomUUID(),
  dataDir = e2eDataDir,
): Promise<SavedSession> {
  const captcha = await solvedCaptcha(call, dataDir);
  const result = await call<Record<string, string>>('POST', '/auth/login', {
    email,
    password: TEST_PASSWORD,
    captcha_id: captcha,
    device_id: deviceId,
    device_name: 'e2e',
    device_type: 'web',
  });
  return sessionOf(result);
}
