// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import { ConfirmHost } from '../shell/ui';
import { resetConfirmForTests } from '../shell/ui/confirm';
import { AccountDialog, activityText, type DeviceInfo } from './AccountDialog';
import { feedLink } from './feedToken';
import { ServiceClient } from './serviceClient';

beforeAll(initCoreForTests);
afterEach(() => {
  cleanup();
  resetConfirmForTests();
});

const NOW = Date.UTC(2026, 11, 16, 8, 0);
const MIN = 60_000;

describe('activityText', () => {
  it.each([
    [30_000, '刚刚活跃'],
    [5 * MIN, '5 分钟前活跃'],
    [59 * MIN, '59 分钟前活跃'],
    [60 * MIN, '1 小时前活跃'],
    [23 * 60 * MIN, '23 小时前活跃'],
    [24 * 60 * MIN, '1 天前活跃'],
    [29 * 24 * 60 * MIN, '29 天前活跃'],
  ])('%i ms ago reads %s', (ago, text) => {
    expect(activityText(NOW - ago, NOW)).toBe(text);
  });
  it('gives the local date after 30 days', () => {
    const then = NOW - 40 * 24 * 60 * MIN;
    expect(activityText(then, NOW)).toBe(new Date(then).toLocaleDateString('zh-CN'));
  });
});

const DEVICES: DeviceInfo[] = [
  {
    id: 'me',
    device_name: '桌面端 · Linux',
    device_type: 'desktop',
    last_active_at: NOW,
    revoked: false,
  },
  {
    id: 'phone',
    device_name: '',
    device_type: 'android',
    last_active_at: NOW - 3 * MIN,
    revoked: false,
  },
  { id: 'old', device_name: '旧电脑', device_type: 'web', last_active_at: NOW, revoked: true },
];

interface SetupOptions {
  base?: string;
  copyText?: (text: string) => Promise<void>;
}

function setup(
  routes: Record<string, (body: unknown) => [number, unknown]> = {},
  { base = 'http://s/api/v1', copyText = () => Promise.resolve() }: SetupOptions = {},
) {
  const sent: string[] = [];
  const client = new ServiceClient({
    baseUrl: () => 'http://s/api/v1',
    transport: (req) => {
      const key = `${req.method} ${req.url.replace('http://s/api/v1', '')}`;
      sent.push(key);
      const route = routes[key];
      const [status, body] = route
        ? route(req.body ? JSON.parse(req.body) : undefined)
        : key === 'GET /devices'
          ? [200, { data: { devices: DEVICES } }]
          : [404, { message: '接口不存在' }];
      return Promise.resolve({ status, text: JSON.stringify(body) });
    },
    tokens: { accessToken: () => 'A', refresh: () => Promise.resolve(null) },
  });
  render(
    <>
      <AccountDialog
        client={client}
        username="ming"
        email=""
        deviceId="me"
        onClose={() => undefined}
        now={() => NOW}
        serviceBase={() => base}
        copyText={copyText}
      />
      <ConfirmHost />
    </>,
  );
  return { sent };
}

const flush = () => act(() => new Promise((r) => setTimeout(r, 0)));

describe('AccountDialog', () => {
  it('lists live devices and this one, with their tags and activity', async () => {
    setup();
    await flush();
    const rows = screen.getAllByRole('listitem');
    expect(rows.map((r) => r.textContent)).toEqual([
      '桌面端 · Linux本机desktop · 刚刚活跃',
      '未知设备android · 3 分钟前活跃下线',
    ]);
    expect(screen.getByText('—')).toBeTruthy();
    expect(screen.getByText('已验证（登录即已启用）')).toBeTruthy();
  });

  it('signs another device out after confirmation', async () => {
    const { sent } = setup({ 'DELETE /devices/phone': () => [200, { data: null }] });
    await flush();
    fireEvent.click(screen.getByRole('button', { name: '下线' }));
    const question = await screen.findByRole('alertdialog');
    expect(
      within(question).getByText('确认下线「该设备」？下线后该设备需要重新登录。'),
    ).toBeTruthy();
    fireEvent.click(within(question).getByRole('button', { name: '确认下线' }));
    await flush();
    await flush();
    expect(sent).toContain('DELETE /devices/phone');
    expect(screen.getByText('✓ 设备已下线')).toBeTruthy();
    expect(screen.getAllByRole('listitem')).toHaveLength(1);
  });

  it('refuses an empty name and one over 32 characters without asking the service', async () => {
    const { sent } = setup();
    await flush();
    const field = screen.getByLabelText('本机名称');
    const save = () => screen.getByRole('button', { name: '保存' }) as HTMLButtonElement;
    fireEvent.change(field, { target: { value: '   ' } });
    expect(save().disabled).toBe(true);
    fireEvent.change(field, { target: { value: '一二三四五六七八九十'.repeat(3) + '一二三' } });
    fireEvent.click(save());
    expect(screen.getByRole('alert').textContent).toBe('设备名最多 32 字');
    expect(sent.some((s) => s.startsWith('PUT'))).toBe(false);
  });

  it('renames this device with the name the service stored', async () => {
    setup({
      'PUT /devices/me': (body) => [
        200,
        { data: { device_name: `${(body as { device_name: string }).device_name}!` } },
      ],
    });
    await flush();
    fireEvent.change(screen.getByLabelText('本机名称'), { target: { value: '  公司电脑 ' } });
    fireEvent.click(screen.getByRole('button', { name: '保存' }));
    await flush();
    expect(screen.getByText('✓ 设备名已更新')).toBeTruthy();
    expect(screen.getAllByRole('listitem')[0]?.textContent).toContain('公司电脑!');
  });

  it('shows why the device list could not be loaded', async () => {
    setup({ 'GET /devices': () => [401, { message: '登录已过期，请重新登录' }] });
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('登录已过期，请重新登录');
    expect(screen.getByText('暂无设备记录')).toBeTruthy();
  });
});

describe('feedLink', () => {
  it.each([
    ['http://s/api/v1', 'http://s/api/v1/feed/T.ics'],
    ['http://s/api/v1/', 'http://s/api/v1/feed/T.ics'],
    ['https://cal.example.cn/tessaly/api/v1', 'https://cal.example.cn/tessaly/api/v1/feed/T.ics'],
    ['https://cal.example.cn/', 'https://cal.example.cn/api/v1/feed/T.ics'],
    ['/api/v1', 'http://page.example:8787/api/v1/feed/T.ics'],
    ['/svc/api/v1/', 'http://page.example:8787/svc/api/v1/feed/T.ics'],
  ])('%s gives %s', (base, link) => {
    expect(feedLink(base, 'T', 'http://page.example:8787')).toBe(link);
  });
});

describe('AccountDialog: 日历订阅', () => {
  const TOKEN = 'AbCd' + 'x'.repeat(35) + 'WxYz';
  const MASKED = 'AbCd' + '*'.repeat(24) + 'WxYz';
  const HINT = '完整链接只在生成时展示一次；忘记请重新生成（旧链接立即失效）。';
  const status = (enabled: boolean) => () =>
    [200, { data: { enabled, masked: enabled ? MASKED : '' } }] as [number, unknown];
  const section = () => screen.getByRole('region', { name: '日历订阅' });
  const linkField = () => within(section()).queryByLabelText<HTMLInputElement>('订阅链接');

  it('generates a link, shows it once in full with its masked form, then offers a new one', async () => {
    let tokens = 0;
    const { sent } = setup({
      'GET /feed/token': status(false),
      'POST /feed/token': () => [200, { data: { token: tokens++ ? 'other' : TOKEN } }],
    });
    await flush();
    expect(
      within(section()).getByText(
        '生成 .ics 链接粘贴到系统日历 / Google Calendar 即可订阅；内容随本应用数据自动更新（对方按周期刷新）。',
      ),
    ).toBeTruthy();
    expect(linkField()).toBeNull();
    fireEvent.click(within(section()).getByRole('button', { name: '生成订阅链接' }));
    expect(within(section()).getByRole('button', { name: '生成中…' })).toBeTruthy();
    await flush();
    expect(linkField()?.value).toBe(`http://s/api/v1/feed/${TOKEN}.ics`);
    expect(within(section()).getByText(MASKED)).toBeTruthy();
    expect(screen.getByText('✓ 订阅链接已生成，请立即复制保存（仅展示这一次）')).toBeTruthy();
    expect(within(section()).queryByText(HINT)).toBeNull();
    expect(within(section()).getByRole('button', { name: '重新生成链接' })).toBeTruthy();
    expect(sent.filter((s) => s === 'POST /feed/token')).toHaveLength(1);
  });

  it('after reopening shows only the masked form and the hint that the link was shown once', async () => {
    setup({ 'GET /feed/token': status(true) });
    await flush();
    expect(within(section()).getByText(MASKED)).toBeTruthy();
    expect(within(section()).getByText(HINT)).toBeTruthy();
    expect(linkField()).toBeNull();
    expect(within(section()).queryByRole('button', { name: '生成订阅链接' })).toBeNull();
  });

  it('replaces the link only after confirmation; cancelling changes nothing', async () => {
    const { sent } = setup({
      'GET /feed/token': status(true),
      'POST /feed/token': () => [200, { data: { token: 'NEWT' + '0'.repeat(35) + 'LAST' } }],
    });
    await flush();
    const ask = async () => {
      fireEvent.click(within(section()).getByRole('button', { name: '重新生成链接' }));
      const question = await screen.findByRole('alertdialog');
      expect(within(question).getByText('重新生成订阅链接')).toBeTruthy();
      expect(
        within(question).getByText(
          '重新生成后，旧订阅链接将立即失效（已添加的日历会停止更新），需用新链接重新订阅。确定继续？',
        ),
      ).toBeTruthy();
      return question;
    };
    fireEvent.click(within(await ask()).getByRole('button', { name: '取消' }));
    await flush();
    expect(sent).not.toContain('POST /feed/token');
    expect(within(section()).getByText(MASKED)).toBeTruthy();
    expect(within(section()).getByText(HINT)).toBeTruthy();

    fireEvent.click(within(await ask()).getByRole('button', { name: '重新生成' }));
    await flush();
    await flush();
    expect(sent.filter((s) => s === 'POST /feed/token')).toHaveLength(1);
    expect(linkField()?.value).toBe(`http://s/api/v1/feed/NEWT${'0'.repeat(35)}LAST.ics`);
    expect(within(section()).getByText('NEWT' + '*'.repeat(24) + 'LAST')).toBeTruthy();
  });

  it('copies the link, and says so when the clipboard refuses', async () => {
    const copied: string[] = [];
    let refuse = false;
    setup(
      {
        'GET /feed/token': status(false),
        'POST /feed/token': () => [200, { data: { token: TOKEN } }],
      },
      {
        base: '/api/v1/',
        copyText: (text) => {
          if (refuse) return Promise.reject(new Error('denied'));
          copied.push(text);
          return Promise.resolve();
        },
      },
    );
    await flush();
    fireEvent.click(within(section()).getByRole('button', { name: '生成订阅链接' }));
    await flush();
    fireEvent.click(within(section()).getByRole('button', { name: '复制' }));
    await flush();
    expect(copied).toEqual([`${location.origin}/api/v1/feed/${TOKEN}.ics`]);
    expect(screen.getByText('✓ 订阅链接已复制')).toBeTruthy();
    refuse = true;
    fireEvent.click(within(section()).getByRole('button', { name: '复制' }));
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('复制失败，请手动选中复制');
  });

  it('shows the service error when generating fails, and no link after a failed status', async () => {
    setup({
      'GET /feed/token': () => [500, 'oops'],
      'POST /feed/token': () => [429, { message: '操作过于频繁，请 5 秒后再试' }],
    });
    await flush();
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(within(section()).getByRole('button', { name: '生成订阅链接' }));
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('操作过于频繁，请 5 秒后再试');
    expect(linkField()).toBeNull();
    expect(within(section()).getByRole('button', { name: '生成订阅链接' })).toBeTruthy();
  });
});
