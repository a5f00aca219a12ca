// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import { createAuthStore, type LoginResult } from './authStore';
import { LoginPage } from './LoginPage';
import { ServiceClient, type TransportRequest } from './serviceClient';

beforeAll(initCoreForTests);
afterEach(cleanup);

const RESULT: LoginResult = {
  user_id: 'u1',
  username: 'ming',
  email: 'a@b.cn',
  role: 'user',
  device_id: 'd1',
  access_token: 'A',
  refresh_token: 'R',
};

const challenge = (n: number) => ({
  id: `c${n}`,
  bg: 'data:image/png;base64,AA==',
  piece: 'data:image/png;base64,AA==',
  canvas_w: 320,
  canvas_h: 160,
  piece_w: 56,
  piece_h: 44,
  gap_y: 58,
});

type Handler = (req: TransportRequest, body: Record<string, unknown>) => [number, unknown];

/** The page against a scripted service; the captcha accepts x = 0 unless told otherwise. */
function setup(handlers: Record<string, Handler> = {}) {
  const sent: { path: string; body: Record<string, unknown> }[] = [];
  let challenges = 0;
  const routes: Record<string, Handler> = {
    '/captcha/challenge': () => [200, { data: challenge(++challenges) }],
    '/captcha/verify': () => [200, { data: null }],
    ...handlers,
  };
  const client = new ServiceClient({
    baseUrl: () => 'http://s/api/v1',
    transport: (req) => {
      const path = req.url.replace('http://s/api/v1', '');
      const body = req.body ? (JSON.parse(req.body) as Record<string, unknown>) : {};
      sent.push({ path, body });
      const route = routes[path];
      const [status, answer] = route ? route(req, body) : [404, { message: '接口不存在' }];
      return Promise.resolve({ status, text: JSON.stringify(answer) });
    },
    tokens: { accessToken: () => '', refresh: () => Promise.resolve(null) },
  });
  const auth = createAuthStore({
    storage: undefined,
    client: () => client,
    identity: () => ({ device_id: 'dev', device_type: 'web', device_name: 'Chrome · Linux' }),
  });
  let signedIn = 0;
  render(
    <LoginPage
      auth={auth}
      client={client}
      identity={() => ({ device_id: 'dev', device_type: 'web', device_name: 'Chrome · Linux' })}
      onSignedIn={() => (signedIn += 1)}
    />,
  );
  return { sent, auth, signedIn: () => signedIn, challenges: () => challenges };
}

const flush = () => act(() => new Promise((r) => setTimeout(r, 0)));

async function solveCaptcha() {
  await flush();
  const knob = screen.getByRole('slider', { name: '拼图滑块' });
  fireEvent.pointerDown(knob, { clientX: 0 });
  fireEvent.pointerUp(knob, { clientX: 0 });
  await flush();
}

const type = (label: string, value: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
const enter = (label: string) => fireEvent.keyDown(screen.getByLabelText(label), { key: 'Enter' });
const alertText = () => screen.queryByRole('alert')?.textContent?.replace('⚠', '').trim();

describe('sign in', () => {
  it.each([
    ['', 'pass1234', '请输入邮箱和密码'],
    ['a@b.cn', '', '请输入邮箱和密码'],
    ['not-an-email', 'pass1234', '邮箱格式不正确'],
    ['a@b.cn', 'pass1234', '请先完成图形验证'],
  ])('"%s" / "%s" is refused with %s', async (email, password, message) => {
    setup();
    await flush();
    type('邮箱', email);
    type('密码', password);
    enter('密码');
    expect(alertText()).toBe(message);
  });

  it('signs in with the solved captcha and the trimmed e-mail', async () => {
    const { sent, auth, signedIn } = setup({ '/auth/login': () => [200, { data: RESULT }] });
    await solveCaptcha();
    expect(screen.getByText('✓ 已验证')).toBeTruthy();
    type('邮箱', '  a@b.cn ');
    type('密码', 'pass1234');
    fireEvent.click(screen.getByRole('button', { name: '登录' }));
    await flush();
    expect(sent.find((r) => r.path === '/auth/login')?.body).toMatchObject({
      email: 'a@b.cn',
      password: 'pass1234',
      captcha_id: 'c1',
      device_id: 'dev',
    });
    expect(auth.getState().accessToken).toBe('A');
    expect(signedIn()).toBe(1);
  });

  it('shows the service message and replaces the captcha when sign-in fails', async () => {
    const { challenges } = setup({ '/auth/login': () => [401, { message: '邮箱或密码错误' }] });
    await solveCaptcha();
    type('邮箱', 'a@b.cn');
    type('密码', 'pass1234');
    enter('密码');
    await flush();
    expect(alertText()).toBe('邮箱或密码错误');
    expect(challenges()).toBe(2);
    expect((screen.getByRole('button', { name: '登录' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('tells of a missed captcha and loads a new one, keeping the fields', async () => {
    const { challenges } = setup({ '/captcha/verify': () => [400, { message: '未对准' }] });
    type('邮箱', 'a@b.cn');
    await solveCaptcha();
    expect(screen.getByRole('status').textContent).toBe('没对准，已换一张，再试一次');
    expect(challenges()).toBe(2);
    expect((screen.getByLabelText('邮箱') as HTMLInputElement).value).toBe('a@b.cn');
  });

  it('offers a new captcha after a failed load', async () => {
    let fail = true;
    setup({
      '/captcha/challenge': () => (fail ? [500, 'x'] : [200, { data: challenge(9) }]),
    });
    await flush();
    expect(screen.getByRole('status').textContent).toBe('加载失败，点「换一张」重试');
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: '换一张' }));
    await flush();
    expect(screen.getByRole('status').textContent).toBe('拖动滑块把拼图块对准缺口');
  });
});

describe('registration', () => {
  it.each([
    ['bad', 'pass1234', 'pass1234', '邮箱格式不正确'],
    ['a@b.cn', 'abcdefgh', 'abcdefgh', '密码需至少 8 位且包含字母和数字'],
    ['a@b.cn', 'pass1234', 'pass12345', '两次输入的密码不一致'],
    ['a@b.cn', 'pass1234', 'pass1234', '请先完成图形验证'],
  ])('%s / %s / %s is refused with %s', async (email, password, confirm, message) => {
    setup();
    fireEvent.click(screen.getByRole('tab', { name: '注册' }));
    await flush();
    type('邮箱', email);
    type('密码（至少 8 位，字母+数字）', password);
    type('确认密码（再输入一次）', confirm);
    enter('确认密码（再输入一次）');
    expect(alertText()).toBe(message);
  });

  const EMAIL = '邮箱';
  const PASSWORD = '密码（至少 8 位，字母+数字）';
  const CONFIRM = '确认密码（再输入一次）';
  /** The reason shown under a field, as the field itself announces it. */
  const reasonUnder = (label: string) => {
    const input = screen.getByLabelText(label);
    const id = input.getAttribute('aria-describedby');
    const text = id ? (document.getElementById(id)?.textContent ?? '') : '';
    expect(input.getAttribute('aria-invalid') === 'true').toBe(text !== '');
    return text;
  };

  type Step = [label: string, typed: string] | [label: string];
  type Reasons = { email?: string; password?: string; confirm?: string };
  it.each<{ steps: Step[] } & Reasons>([
    // Nothing while the first characters are typed.
    { steps: [[EMAIL, 'a@b']] },
    { steps: [[PASSWORD, 'abc']] },
    {
      steps: [
        [EMAIL, 'a@b.cn'],
        [PASSWORD, 'pass1234'],
        [CONFIRM, 'pass'],
      ],
    },
    // Leaving a field judges it.
    { steps: [[EMAIL, 'a@b'], [EMAIL]], email: '邮箱格式不正确' },
    { steps: [[EMAIL, '  '], [EMAIL]], email: '请输入邮箱' },
    { steps: [[EMAIL, ' a@b.cn '], [EMAIL]] },
    { steps: [[PASSWORD, 'abcdefgh'], [PASSWORD]], password: '密码需至少 8 位且包含字母和数字' },
    { steps: [[PASSWORD, 'pass1234'], [PASSWORD]] },
    {
      steps: [[EMAIL, 'a@b.cn'], [PASSWORD, 'pass1234'], [CONFIRM, 'pass'], [CONFIRM]],
      confirm: '两次输入的密码不一致',
    },
    // Typing the confirmation judges the fields above it.
    {
      steps: [
        [EMAIL, 'bad'],
        [PASSWORD, '12345678'],
        [CONFIRM, '1'],
      ],
      email: '邮箱格式不正确',
      password: '密码需至少 8 位且包含字母和数字',
    },
    // A confirmation that can no longer become the password says so at once.
    {
      steps: [
        [EMAIL, 'a@b.cn'],
        [PASSWORD, 'pass1234'],
        [CONFIRM, 'pasx'],
      ],
      confirm: '两次输入的密码不一致',
    },
    {
      steps: [
        [EMAIL, 'a@b.cn'],
        [PASSWORD, 'pass1234'],
        [CONFIRM, 'pass12345'],
      ],
      confirm: '两次输入的密码不一致',
    },
    // A reason goes once the field is right.
    { steps: [[EMAIL, 'a@b'], [EMAIL], [EMAIL, 'a@b.cn']] },
    {
      steps: [
        [EMAIL, 'a@b.cn'],
        [PASSWORD, 'pass1234'],
        [CONFIRM, 'pass1235'],
        [CONFIRM, 'pass1234'],
        [CONFIRM],
      ],
    },
  ])('the reasons after $steps', async ({ steps, ...want }) => {
    setup();
    fireEvent.click(screen.getByRole('tab', { name: '注册' }));
    await flush();
    for (const [label, typed] of steps) {
      if (typed === undefined) fireEvent.blur(screen.getByLabelText(label));
      else type(label, typed);
    }
    expect({
      email: reasonUnder(EMAIL),
      password: reasonUnder(PASSWORD),
      confirm: reasonUnder(CONFIRM),
    }).toEqual({ email: '', password: '', confirm: '', ...want });
  });

  it('a refused send shows every reason at once, and switching tabs forgets them', async () => {
    setup();
    fireEvent.click(screen.getByRole('tab', { name: '注册' }));
    await flush();
    type(EMAIL, 'bad');
    enter(CONFIRM);
    expect(alertText()).toBe('邮箱格式不正确');
    expect([reasonUnder(EMAIL), reasonUnder(PASSWORD), reasonUnder(CONFIRM)]).toEqual([
      '邮箱格式不正确',
      '请输入密码',
      '',
    ]);
    fireEvent.click(screen.getByRole('tab', { name: '登录' }));
    fireEvent.click(screen.getByRole('tab', { name: '注册' }));
    expect(reasonUnder(EMAIL)).toBe('');
  });

  it('sends the code, then verifies it and signs the device in', async () => {
    const { sent, signedIn } = setup({
      '/auth/register': () => [200, { data: { message: '验证码已发送' } }],
      '/auth/verify-email': () => [200, { data: RESULT }],
    });
    fireEvent.click(screen.getByRole('tab', { name: '注册' }));
    await solveCaptcha();
    type('邮箱', 'a@b.cn');
    type('密码（至少 8 位，字母+数字）', 'pass1234');
    type('确认密码（再输入一次）', 'pass1234');
    fireEvent.click(screen.getByRole('button', { name: '发送验证码' }));
    await flush();
    expect(screen.getByText('✓ 验证码已发送')).toBeTruthy();
    expect(screen.getByText('已向 a@b.cn 发送验证码')).toBeTruthy();
    type('6 位验证码', '12a3456789');
    expect((screen.getByLabelText('6 位验证码') as HTMLInputElement).value).toBe('123456');
    enter('6 位验证码');
    await flush();
    expect(sent.find((r) => r.path === '/auth/verify-email')?.body).toEqual({
      email: 'a@b.cn',
      code: '123456',
      device_id: 'dev',
      device_type: 'web',
      device_name: 'Chrome · Linux',
    });
    expect(signedIn()).toBe(1);
  });
});

describe('password reset', () => {
  it('lands on the sign-in form with the reset notice and a fresh captcha', async () => {
    const { sent, challenges } = setup({
      '/auth/forgot-password': () => [200, { data: {} }],
      '/auth/reset-password': () => [200, { data: {} }],
    });
    fireEvent.click(screen.getByRole('button', { name: '忘记密码？' }));
    expect(screen.queryByRole('tab')).toBeNull();
    await solveCaptcha();
    type('邮箱', 'a@b.cn');
    enter('邮箱');
    await flush();
    expect(screen.getByText('✓ 若该邮箱已注册，验证码已发送')).toBeTruthy();
    type('6 位验证码', '123');
    enter('新密码（至少 8 位，字母+数字）');
    expect(alertText()).toBe('请输入 6 位验证码');
    type('6 位验证码', '654321');
    type('新密码（至少 8 位，字母+数字）', 'newpass99');
    fireEvent.click(screen.getByRole('button', { name: '重置密码' }));
    await flush();
    expect(sent.find((r) => r.path === '/auth/reset-password')?.body).toEqual({
      email: 'a@b.cn',
      code: '654321',
      new_password: 'newpass99',
    });
    expect(screen.getByRole('tab', { name: '登录' }).getAttribute('aria-selected')).toBe('true');
    expect(screen.getByText('✓ 密码已重置，请使用新密码登录')).toBeTruthy();
    expect(challenges()).toBe(3);
    expect(screen.getByRole('status').textContent).toBe('拖动滑块把拼图块对准缺口');
  });
});
