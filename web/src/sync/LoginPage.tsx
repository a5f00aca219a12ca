// The sign-in page: sign in, register with an e-mailed code, and reset a forgotten password.
// Each form is guarded by the slider captcha. Every action clears the error and notice lines
// first; changing the mode replaces the captcha.
import { useId, useState, type FormEvent, type ReactNode } from 'react';
import type { StoreApi } from 'zustand/vanilla';
import { isValidCode, isValidEmail, isValidPassword } from '../core';
import { Tabs } from '../shell/ui';
import type { AuthState, LoginResult } from './authStore';
import type { DeviceIdentity } from './deviceIdentity';
import { serviceErrorText, type ServiceClient } from './serviceClient';
import { SliderCaptcha } from './SliderCaptcha';
import './login.css';

type Mode = 'login' | 'register' | 'forgot';

interface LoginPageProps {
  auth: StoreApi<AuthState>;
  client: ServiceClient;
  identity: () => DeviceIdentity;
  /** Called after a successful sign-in; the root goes to "/" replacing the history entry. */
  onSignedIn: () => void;
}

const PASSWORD_MAX = 128;

function messageOf(data: unknown, fallback: string): string {
  if (typeof data === 'object' && data !== null && 'message' in data) {
    const m = (data as { message: unknown }).message;
    if (typeof m === 'string' && m) return m;
  }
  return fallback;
}

export function LoginPage({ auth, client, identity, onSignedIn }: LoginPageProps) {
  const [mode, setMode] = useState<Mode>('login');
  const [step, setStep] = useState<1 | 2>(1);
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [code, setCode] = useState('');
  const [newPassword, setNewPassword] = useState('');
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  const [busy, setBusy] = useState(false);
  const [captchaId, setCaptchaId] = useState<string | null>(null);
  const [captchaGeneration, setCaptchaGeneration] = useState(0);
  const [left, setLeft] = useState<LeftFields>({});

  const newCaptcha = () => setCaptchaGeneration((g) => g + 1);
  const clearLines = () => {
    setError('');
    setNotice('');
  };
  const switchMode = (next: Mode) => {
    setMode(next);
    setStep(1);
    setLeft({});
    clearLines();
    newCaptcha();
  };

  /** Runs one action with the busy state; returns its error text on failure. */
  const run = async (action: () => Promise<void>, onFailure?: () => void) => {
    clearLines();
    setBusy(true);
    try {
      await action();
    } catch (e) {
      setError(serviceErrorText(e));
      onFailure?.();
    } finally {
      setBusy(false);
    }
  };

  const trimmedEmail = email.trim();

  const signIn = (e?: FormEvent) => {
    e?.preventDefault();
    clearLines();
    if (!trimmedEmail || !password) return setError('请输入邮箱和密码');
    if (!isValidEmail(email)) return setError('邮箱格式不正确');
    if (!captchaId) return setError('请先完成图形验证');
    void run(async () => {
      await auth.getState().login(trimmedEmail, password, captchaId);
      onSignedIn();
    }, newCaptcha);
  };

  const sendRegistration = (e?: FormEvent) => {
    e?.preventDefault();
    clearLines();
    setLeft({ email: true, password: true, confirm: true });
    if (!isValidEmail(email)) return setError('邮箱格式不正确');
    if (!isValidPassword(password)) return setError('密码需至少 8 位且包含字母和数字');
    if (password !== confirm) return setError('两次输入的密码不一致');
    if (!captchaId) return setError('请先完成图形验证');
    void run(async () => {
      const data = await client.post('/auth/register', {
        email: trimmedEmail,
        password,
        captcha_id: captchaId,
      });
      setNotice(messageOf(data, '验证码已发送，请查收邮箱'));
      setCode('');
      setStep(2);
    }, newCaptcha);
  };

  const verifyEmail = (e?: FormEvent) => {
    e?.preventDefault();
    clearLines();
    if (!isValidCode(code)) return setError('请输入 6 位验证码');
    void run(async () => {
      const result = await client.post<LoginResult>('/auth/verify-email', {
        email: trimmedEmail,
        code: code.trim(),
        ...identity(),
      });
      auth.getState().loginWithTokens(result);
      onSignedIn();
    });
  };

  const sendReset = (e?: FormEvent) => {
    e?.preventDefault();
    clearLines();
    if (!isValidEmail(email)) return setError('邮箱格式不正确');
    if (!captchaId) return setError('请先完成图形验证');
    void run(async () => {
      const data = await client.post('/auth/forgot-password', {
        email: trimmedEmail,
        captcha_id: captchaId,
      });
      setNotice(messageOf(data, '若该邮箱已注册，验证码已发送'));
      setStep(2);
      setCode('');
      setNewPassword('');
    }, newCaptcha);
  };

  const resetPassword = (e?: FormEvent) => {
    e?.preventDefault();
    clearLines();
    if (!isValidCode(code)) return setError('请输入 6 位验证码');
    if (!isValidPassword(newPassword)) return setError('密码需至少 8 位且包含字母和数字');
    void run(async () => {
      const data = await client.post('/auth/reset-password', {
        email: trimmedEmail,
        code: code.trim(),
        new_password: newPassword,
      });
      setPassword('');
      setConfirm('');
      setCode('');
      setNewPassword('');
      setMode('login');
      setStep(1);
      newCaptcha();
      setNotice(messageOf(data, '密码已重置，请使用新密码登录'));
    });
  };

  const captcha = <SliderCaptcha key={captchaGeneration} client={client} onSolved={setCaptchaId} />;
  const submitText = (text: string) => (busy ? '请稍候…' : text);

  let form: ReactNode;
  if (mode === 'login') {
    form = (
      <form onSubmit={signIn} noValidate>
        <Field label="邮箱" value={email} onChange={setEmail} type="email" autoComplete="email" />
        <Field
          label="密码"
          value={password}
          onChange={setPassword}
          type="password"
          maxLength={PASSWORD_MAX}
          autoComplete="current-password"
          onEnter={signIn}
        />
        {captcha}
        <button className="login__submit" type="submit" disabled={busy || !captchaId}>
          {submitText('登录')}
        </button>
        <div className="login__links">
          <button type="button" className="login__link" onClick={() => switchMode('forgot')}>
            忘记密码？
          </button>
          <button type="button" className="login__link" onClick={() => switchMode('register')}>
            没有账号？注册
          </button>
        </div>
      </form>
    );
  } else if (mode === 'register' && step === 1) {
    const reasons = registrationReasons({ email, password, confirm }, left);
    const leave = (field: keyof LeftFields) => () => setLeft((l) => ({ ...l, [field]: true }));
    form = (
      <form onSubmit={sendRegistration} noValidate>
        <Field
          label="邮箱"
          value={email}
          onChange={setEmail}
          type="email"
          autoComplete="email"
          reason={reasons.email}
          onLeave={leave('email')}
        />
        <Field
          label="密码（至少 8 位，字母+数字）"
          value={password}
          onChange={setPassword}
          type="password"
          maxLength={PASSWORD_MAX}
          autoComplete="new-password"
          reason={reasons.password}
          onLeave={leave('password')}
        />
        <Field
          label="确认密码（再输入一次）"
          value={confirm}
          onChange={setConfirm}
          type="password"
          maxLength={PASSWORD_MAX}
          autoComplete="new-password"
          onEnter={sendRegistration}
          reason={reasons.confirm}
          onLeave={leave('confirm')}
        />
        {captcha}
        <button
          className="login__submit"
          type="submit"
          disabled={busy || !captchaId || !confirm || confirm !== password}
        >
          {submitText('发送验证码')}
        </button>
      </form>
    );
  } else if (mode === 'register') {
    form = (
      <form onSubmit={verifyEmail} noValidate>
        <p className="login__hint">已向 {trimmedEmail} 发送验证码</p>
        <CodeField value={code} onChange={setCode} onEnter={verifyEmail} />
        <button className="login__submit" type="submit" disabled={busy}>
          {submitText('验证并登录')}
        </button>
        <button
          type="button"
          className="login__link"
          onClick={() => {
            newCaptcha();
            setStep(1);
            setError('');
            setNotice('请重新完成图形验证后发送');
          }}
        >
          没收到？重新发送
        </button>
      </form>
    );
  } else if (step === 1) {
    form = (
      <form onSubmit={sendReset} noValidate>
        <p className="login__hint">输入注册邮箱，我们将发送密码重置验证码。</p>
        <Field
          label="邮箱"
          value={email}
          onChange={setEmail}
          type="email"
          autoComplete="email"
          onEnter={sendReset}
        />
        {captcha}
        <button className="login__submit" type="submit" disabled={busy || !captchaId}>
          {submitText('发送重置验证码')}
        </button>
      </form>
    );
  } else {
    form = (
      <form onSubmit={resetPassword} noValidate>
        <p className="login__hint">已向 {trimmedEmail} 发送重置验证码</p>
        <CodeField value={code} onChange={setCode} />
        <Field
          label="新密码（至少 8 位，字母+数字）"
          value={newPassword}
          onChange={setNewPassword}
          type="password"
          maxLength={PASSWORD_MAX}
          autoComplete="new-password"
          onEnter={resetPassword}
        />
        <button className="login__submit" type="submit" disabled={busy}>
          {submitText('重置密码')}
        </button>
      </form>
    );
  }

  return (
    <main className="login">
      <section className="login__card">
        <img className="login__icon" src="/icon.svg" alt="" />
        <h1 className="login__title">Tessaly</h1>
        <p className="login__tagline">任务便签 · 倒数日 · 农历黄历</p>
        {mode !== 'forgot' && (
          <Tabs
            value={mode}
            options={[
              { value: 'login', label: '登录' },
              { value: 'register', label: '注册' },
            ]}
            onChange={switchMode}
          />
        )}
        {error && (
          <p className="login__error" role="alert">
            <span aria-hidden="true">⚠</span> {error}
          </p>
        )}
        {notice && <p className="login__notice">✓ {notice}</p>}
        {form}
        {mode === 'forgot' && (
          <button type="button" className="login__link" onClick={() => switchMode('login')}>
            返回登录
          </button>
        )}
      </section>
    </main>
  );
}

/** The registration fields the user has left at least once. */
type LeftFields = Partial<Record<'email' | 'password' | 'confirm', boolean>>;

/**
 * Why each registration field cannot be sent yet, shown under it. A field is judged once the
 * user has left it, the e-mail and password also once the user types the confirmation; the
 * confirmation while it is typed only when it can no longer grow into the password.
 */
export function registrationReasons(
  values: { email: string; password: string; confirm: string },
  left: LeftFields,
): { email?: string; password?: string; confirm?: string } {
  const { email, password, confirm } = values;
  const movedOn = confirm !== '';
  const reasons: { email?: string; password?: string; confirm?: string } = {};
  if ((left.email || movedOn) && !isValidEmail(email)) {
    reasons.email = email.trim() ? '邮箱格式不正确' : '请输入邮箱';
  }
  if ((left.password || movedOn) && !isValidPassword(password)) {
    reasons.password = password ? '密码需至少 8 位且包含字母和数字' : '请输入密码';
  }
  if (confirm !== '' && confirm !== password && (left.confirm || !password.startsWith(confirm))) {
    reasons.confirm = '两次输入的密码不一致';
  }
  return reasons;
}

interface FieldProps {
  label: string;
  value: string;
  onChange: (value: string) => void;
  type?: string;
  maxLength?: number;
  autoComplete?: string;
  /** Enter submits even while the button waits for the captcha, so the reason can be shown. */
  onEnter?: () => void;
  /** Why the value cannot be sent, shown under the field. */
  reason?: string;
  onLeave?: () => void;
}

function Field({
  label,
  value,
  onChange,
  type = 'text',
  maxLength,
  autoComplete,
  onEnter,
  reason,
  onLeave,
}: FieldProps) {
  const reasonId = useId();
  return (
    <>
      <label className="login__field">
        <span>{label}</span>
        <input
          type={type}
          value={value}
          maxLength={maxLength}
          autoComplete={autoComplete}
          aria-invalid={reason ? true : undefined}
          aria-describedby={reason ? reasonId : undefined}
          onChange={(e) => onChange(e.target.value)}
          onBlur={onLeave}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && onEnter && !e.nativeEvent.isComposing) {
              e.preventDefault();
              onEnter();
            }
          }}
        />
      </label>
      {reason && (
        <p id={reasonId} className="login__reason">
          {reason}
        </p>
      )}
    </>
  );
}

/** Digits only, at most six. */
function CodeField(props: {
  value: string;
  onChange: (value: string) => void;
  onEnter?: () => void;
}) {
  return (
    <Field
      label="6 位验证码"
      value={props.value}
      onChange={(v) => props.onChange(v.replace(/\D/g, '').slice(0, 6))}
      autoComplete="one-time-code"
      onEnter={props.onEnter}
    />
  );
}
