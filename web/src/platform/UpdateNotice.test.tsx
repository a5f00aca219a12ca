// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeHostChannel } from './hostFake';
import { UpdateNotice, type UpdateNoticeProps } from './UpdateNotice';
import type { LatestEntry } from './updates';
import { VersionDialog, type VersionDialogProps } from './VersionDialog';

afterEach(cleanup);

const ENTRY: LatestEntry = {
  version: '0.3.0',
  url: 'https://dl.example.cn/tessaly.exe',
  force: false,
  notes: '新增习惯打卡\n修复提醒',
};

function notice(props: Partial<UpdateNoticeProps> & { entry?: Partial<LatestEntry> } = {}) {
  const { entry, ...rest } = props;
  const all: UpdateNoticeProps = {
    offer: { entry: { ...ENTRY, ...entry }, currentVersion: '0.2.7' },
    platform: 'desktop',
    recordForced: false,
    onPostpone: vi.fn(),
    openExternal: vi.fn(async () => undefined),
    onClose: vi.fn(),
    ...rest,
  };
  render(<UpdateNotice {...all} />);
  return all;
}

const escape = () => fireEvent.keyDown(document, { key: 'Escape' });

describe('UpdateNotice', () => {
  it('shows the version, the notes as written and the current version', () => {
    notice();
    expect(screen.getByRole('dialog').textContent).toContain('发现新版本');
    expect(screen.getByText('v0.3.0')).toBeTruthy();
    expect(screen.getByText(/新增习惯打卡/).textContent).toBe('新增习惯打卡\n修复提醒');
    expect(screen.getByText('当前版本 v0.2.7')).toBeTruthy();
    expect(screen.queryByText('当前版本过旧，建议立即升级后继续使用')).toBeNull();
  });

  it('postpones a non-forced version on "下次再说" and on Escape', () => {
    const a = notice();
    fireEvent.click(screen.getByRole('button', { name: '下次再说' }));
    expect(a.onPostpone).toHaveBeenCalledWith('0.3.0');
    expect(a.onClose).toHaveBeenCalledOnce();
    cleanup();
    const b = notice();
    escape();
    expect(b.onPostpone).toHaveBeenCalledWith('0.3.0');
    expect(b.onClose).toHaveBeenCalledOnce();
  });

  it('keeps a forced notice against Escape; "下次再说" closes it, recording only when asked to', () => {
    const root = notice({ entry: { force: true } });
    expect(screen.getByText('当前版本过旧，建议立即升级后继续使用')).toBeTruthy();
    expect(screen.queryByRole('button', { name: '关闭' })).toBeNull();
    escape();
    expect(root.onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: '下次再说' }));
    expect(root.onClose).toHaveBeenCalledOnce();
    expect(root.onPostpone).not.toHaveBeenCalled();
    cleanup();
    const manual = notice({ entry: { force: true }, recordForced: true });
    fireEvent.click(screen.getByRole('button', { name: '下次再说' }));
    expect(manual.onPostpone).toHaveBeenCalledWith('0.3.0');
  });

  it('opens the download address on the desktop and stays open when that fails', async () => {
    let fail: (e: Error) => void = () => undefined;
    const a = notice({
      openExternal: vi.fn(() => new Promise<void>((_, reject) => (fail = reject))),
    });
    fireEvent.click(screen.getByRole('button', { name: '立即更新' }));
    expect(a.openExternal).toHaveBeenCalledWith(ENTRY.url);
    const busy = screen.getByRole('button', { name: '正在打开…' });
    expect((busy as HTMLButtonElement).disabled).toBe(true);
    await act(async () => fail(new Error('no browser')));
    expect(a.onClose).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: '立即更新' })).toBeTruthy();
    cleanup();
    const b = notice();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '立即更新' })));
    expect(b.onClose).toHaveBeenCalledOnce();
  });

  it('downloads on a phone host with progress, and shows why a download failed', async () => {
    const listeners = new Map<string, (payload: unknown) => void>();
    let finish: (path: string) => void = () => undefined;
    let failDownload: (e: unknown) => void = () => undefined;
    const calls: [string, unknown][] = [];
    const host = fakeHostChannel({
      invoke: (method, params) => {
        calls.push([method, params]);
        if (method === 'download_update_apk') {
          return new Promise((resolve, reject) => {
            finish = resolve;
            failDownload = reject;
          });
        }
        return Promise.resolve(null);
      },
      listen: (event, callback) => {
        listeners.set(event, callback);
        return () => listeners.delete(event);
      },
    });
    const a = notice({ platform: 'android', host, entry: { force: true } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '立即更新' })));
    expect(screen.queryByRole('button', { name: '下次再说' })).toBeNull();
    act(() =>
      listeners.get('apk-download-progress')?.({
        downloaded: 5_242_880,
        total: 20_971_520,
        percent: 25,
      }),
    );
    expect(screen.getByRole('button', { name: '下载中 25%' })).toBeTruthy();
    expect(
      screen.getByText('正在下载更新包 25%（5.0 / 20.0 MB），完成后将自动弹出系统安装确认。'),
    ).toBeTruthy();
    await act(async () => finish('/data/update.apk'));
    expect(calls).toEqual([
      ['download_update_apk', { url: ENTRY.url }],
      ['install_update_apk', { path: '/data/update.apk' }],
    ]);
    expect(a.onClose).toHaveBeenCalledOnce();
    cleanup();

    notice({ platform: 'android', host });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '立即更新' })));
    expect(screen.getByRole('button', { name: '下载中…' })).toHaveProperty('disabled', true);
    await act(async () => failDownload({ code: 7 }));
    expect(screen.getByRole('alert').textContent).toBe('下载失败，可改用浏览器下载');
    expect(screen.getByText('当前版本 v0.2.7')).toBeTruthy();
  });
});

describe('版本与更新', () => {
  async function dialog(host: Partial<NonNullable<VersionDialogProps['host']>> | null) {
    const props: VersionDialogProps = {
      host: host && {
        platform: 'desktop',
        channel: { invoke: async () => null, listen: () => () => undefined },
        appVersion: async () => '0.2.7',
        check: async () => null,
        openExternal: async () => undefined,
        ...host,
      },
      onPostpone: vi.fn(),
      onClose: vi.fn(),
    };
    await act(async () => {
      render(<VersionDialog {...props} />);
    });
    return props;
  }

  it('in a browser shows that the page is always current', async () => {
    await dialog(null);
    expect(screen.getByText('Web 端 · 刷新即最新')).toBeTruthy();
    expect(screen.queryByRole('button', { name: '检查更新' })).toBeNull();
  });

  it('reports an up-to-date build, a failed check and an offer', async () => {
    let answer: () => Promise<unknown> = async () => null;
    const props = await dialog({
      check: () => answer() as never,
    });
    expect(screen.getByText('当前版本 v0.2.7')).toBeTruthy();
    const check = () =>
      act(async () => fireEvent.click(screen.getByRole('button', { name: '检查更新' })));
    await check();
    expect(screen.getByRole('status').textContent).toBe('已是最新版本（v0.2.7）');
    answer = () => Promise.reject(new Error('offline'));
    await check();
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.getByRole('alert').textContent).toBe('检查更新失败，请稍后再试');
    answer = async () => ({ entry: { ...ENTRY, force: true }, currentVersion: '0.2.7' });
    await check();
    expect(screen.getByText('v0.3.0')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '下次再说' }));
    expect(props.onPostpone).toHaveBeenCalledWith('0.3.0');
    expect(screen.queryByText('v0.3.0')).toBeNull();
  });

  it('shows the version as empty when it cannot be read', async () => {
    await dialog({ appVersion: () => Promise.reject(new Error('gone')) });
    expect(screen.getByText('当前版本 v')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '检查更新' })));
    expect(screen.getByRole('status').textContent).toBe('已是最新版本');
  });
});
