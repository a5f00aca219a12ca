// The signed-in session. Signed in means an access token is held. The session is saved under
// "calendar.auth" after every change while it is complete, and removed otherwise.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { useStore } from 'zustand';
import { isNetworkFailure, type ServiceClient } from './serviceClient';
import type { DeviceIdentity } from './deviceIdentity';

export const AUTH_KEY = 'calendar.auth';

export interface LoginResult {
  user_id: string;
  username: string;
  email: string;
  role: string;
  device_id: string;
  access_token: string;
  refresh_token: string;
}

export interface Session {
  userId: string;
  username: string;
  email: string;
  role: string;
  deviceId: string;
  accessToken: string;
  refreshToken: string;
}

export const EMPTY_SESSION: Session = {
  userId: '',
  username: '',
  email: '',
  role: '',
  deviceId: '',
  accessToken: '',
  refreshToken: '',
};

export interface AuthState extends Session {
  loginWithTokens(result: LoginResult): void;
  login(email: string, password: string, captchaId: string): Promise<void>;
  changePassword(oldPassword: string, newPassword: string): Promise<void>;
  logout(): void;
  /** Renews the tokens; the new access token, or null (see the rules below). */
  refresh(): Promise<string | null>;
}

type SessionStorage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

const text = (v: unknown): string => (typeof v === 'string' ? v : '');

/** The saved session read once at start; text that does not parse gives no session. */
export function loadSession(storage: SessionStorage | undefined): Session {
  let raw: string | null = null;
  try {
    raw = storage?.getItem(AUTH_KEY) ?? null;
  } catch {
    return { ...EMPTY_SESSION };
  }
  if (!raw) return { ...EMPTY_SESSION };
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return { ...EMPTY_SESSION };
  }
  if (typeof parsed !== 'object' || parsed === null) return { ...EMPTY_SESSION };
  const s = parsed as Record<string, unknown>;
  return {
    userId: text(s['userId']),
    username: text(s['username']),
    email: text(s['email']),
    role: text(s['role']) || 'user',
    deviceId: text(s['deviceId']),
    accessToken: text(s['accessToken']),
    refreshToken: text(s['refreshToken']),
  };
}

/** Writes the session when it is complete, removes it otherwise; storage failures are ignored. */
export function saveSession(storage: SessionStorage | undefined, s: Session): void {
  try {
    if (s.accessToken && s.refreshToken && s.userId && s.username) {
      storage?.setItem(
        AUTH_KEY,
        JSON.stringify({
          userId: s.userId,
          username: s.username,
          email: s.email,
          role: s.role,
          deviceId: s.deviceId,
          accessToken: s.accessToken,
          refreshToken: s.refreshToken,
        }),
      );
    } else {
      storage?.removeItem(AUTH_KEY);
    }
  } catch {
    // a full or unavailable storage only costs the saved sign-in
  }
}

function sessionOf(result: LoginResult): Session {
  return {
    userId: text(result.user_id),
    username: text(result.username),
    email: text(result.email),
    role: text(result.role),
    deviceId: text(result.device_id),
    accessToken: text(result.access_token),
    refreshToken: text(result.refresh_token),
  };
}

export interface AuthDependencies {
  storage: SessionStorage | undefined;
  /** The service client; a function because the client itself reads this store's tokens. */
  client: () => ServiceClient;
  identity: () => DeviceIdentity;
}

export function createAuthStore(deps: AuthDependencies): StoreApi<AuthState> {
  return createStore<AuthState>()((set, get) => {
    const apply = (session: Session) => {
      set(session);
      saveSession(deps.storage, session);
    };
    return {
      ...loadSession(deps.storage),
      loginWithTokens: (result) => apply(sessionOf(result)),
      login: async (email, password, captchaId) => {
        const result = await deps.client().post<LoginResult>('/auth/login', {
          email,
          password,
          captcha_id: captchaId,
          ...deps.identity(),
        });
        get().loginWithTokens(result);
      },
      changePassword: async (oldPassword, newPassword) => {
        await deps.client().post('/auth/change-password', {
          old_password: oldPassword,
          new_password: newPassword,
        });
      },
      logout: () => apply({ ...EMPTY_SESSION }),
      refresh: async () => {
        const refreshToken = get().refreshToken;
        if (!refreshToken) return null;
        try {
          const result = await deps
            .client()
            .post<LoginResult>('/auth/refresh', { refresh_token: refreshToken });
          if (!result || typeof result.access_token !== 'string' || !result.access_token) {
            throw new Error('the renewal answer holds no access token');
          }
          get().loginWithTokens(result);
          return get().accessToken;
        } catch (error) {
          // Without a network the session may still be good; a refusal ends it.
          if (!isNetworkFailure(error)) get().logout();
          return null;
        }
      },
    };
  });
}

/** React binding for a store made by createAuthStore. */
export function useAuth<T>(store: StoreApi<AuthState>, selector: (s: AuthState) => T): T {
  return useStore(store, selector);
}
