// "账户设置": this account's devices (rename this one, sign others out), the account's e-mail and
// its calendar subscription link.
import { useEffect, useRef, useState } from 'react';
import { deviceNameProblem } from '../core';
import { Panel } from '../shell/ui';
import { useConfirm } from '../shell/ui/confirm';
import {
  NO_FEED_LINK,
  feedLink,
  fetchFeedStatus,
  generateFeedToken,
  maskFeedToken,
  type FeedLinkStatus,
} from './feedToken';
import { serviceBaseUrl } from './serviceBase';
import { serviceErrorText, type ServiceClient } from './serviceClient';
import './account.css';

export interface DeviceInfo {
  id: string;
  device_name: string;
  device_type: string;
  last_active_at: number;
  revoked: boolean;
}

/** "刚刚活跃", "5 分钟前活跃", "3 小时前活跃", "2 天前活跃", or the local date. */
export function activityText(lastActiveAt: number, now: number): string {
  const minutes = Math.floor((now - lastActiveAt) / 60_000);
  if (minutes < 1) return '刚刚活跃';
  if (minutes < 60) return `${minutes} 分钟前活跃`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours} 小时前活跃`;
  const days = Math.floor(hours / 24);
  if (days < 30) return `${days} 天前活跃`;
  return new Date(lastActiveAt).toLocaleDateString('zh-CN');
}

function asDevices(data: unknown): DeviceInfo[] {
  const list = (data as { devices?: unknown } | null)?.devices;
  if (!Array.isArray(list)) throw new Error('malformed device list');
  return list.filter(
    (d): d is DeviceInfo => typeof d === 'object' && d !== null && typeof d.id === 'string',
  );
}

interface DeviceListProps {
  devices: DeviceInfo[];
  thisDeviceId: string;
  now: number;
  revoking: string | null;
  onRevoke: (device: DeviceInfo) => void;
  emptyText?: string;
}

export function DeviceList({
  devices,
  thisDeviceId,
  now,
  revoking,
  onRevoke,
  emptyText = '暂无设备记录',
}: DeviceListProps) {
  if (devices.length === 0) return <p className="account__empty">{emptyText}</p>;
  return (
    <ul className="account__devices">
      {devices.map((d) => {
        const mine = d.id === thisDeviceId;
        return (
          <li key={d.id} className="account__device">
            <div className="account__device-main">
              <span className="account__device-name">{d.device_name || '未知设备'}</span>
              {mine && <span className="account__tag">本机</span>}
              {d.revoked && <span className="account__tag account__tag--off">已下线</span>}
              <div className="account__device-meta">
                {d.device_type || '未知类型'} ·{' '}
                {d.revoked ? '已下线' : activityText(Number(d.last_active_at) || 0, now)}
              </div>
            </div>
            {!d.revoked && !mine && (
              <button
                type="button"
                className="account__revoke"
                disabled={revoking !== null}
                onClick={() => onRevoke(d)}
              >
                {revoking === d.id ? '下线中…' : '下线'}
              </button>
            )}
          </li>
        );
      })}
    </ul>
  );
}

function clipboardCopy(text: string): Promise<void> {
  const clipboard = globalThis.navigator?.clipboard;
  if (!clipboard) return Promise.reject(new Error('no clipboard'));
  return clipboard.writeText(text);
}

interface AccountDialogProps {
  client: ServiceClient;
  username: string;
  email: string;
  deviceId: string;
  onClose: () => void;
  now?: () => number;
  /** The service's base address, as the client joins paths to it. */
  serviceBase?: () => string;
  copyText?: (text: string) => Promise<void>;
}

export function AccountDialog({
  client,
  username,
  email,
  deviceId,
  onClose,
  now = Date.now,
  serviceBase = serviceBaseUrl,
  copyText = clipboardCopy,
}: AccountDialogProps) {
  const [devices, setDevices] = useState<DeviceInfo[]>([]);
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  const [revoking, setRevoking] = useState<string | null>(null);
  const [name, setName] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [feed, setFeed] = useState<FeedLinkStatus>(NO_FEED_LINK);
  // The full link lives only here, from a generation until the dialog closes.
  const [link, setLink] = useState('');
  const [generating, setGenerating] = useState(false);
  const generatingRef = useRef(false);

  useEffect(() => {
    let live = true;
    fetchFeedStatus(client).then(
      (status) => {
        if (!live) return;
        setFeed(status);
        if (!status.enabled) setLink('');
      },
      // Without an answer the section offers a new link, and says nothing.
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [client]);

  useEffect(() => {
    let live = true;
    client.get('/devices').then(
      (data) => {
        if (!live) return;
        try {
          setDevices(asDevices(data));
        } catch (e) {
          setError(serviceErrorText(e));
        }
      },
      (e: unknown) => live && setError(serviceErrorText(e)),
    );
    return () => {
      live = false;
    };
  }, [client]);

  const mine = devices.find((d) => d.id === deviceId);
  const shown = devices.filter((d) => !d.revoked || d.id === deviceId);
  const nameValue = name ?? mine?.device_name ?? '';

  const revoke = async (device: DeviceInfo) => {
    setError('');
    setNotice('');
    if (device.id === deviceId) {
      setError('不能下线当前正在使用的设备，请使用退出登录');
      return;
    }
    const confirmed = await useConfirm.getState().confirm({
      title: '下线设备',
      message: `确认下线「${device.device_name || '该设备'}」？下线后该设备需要重新登录。`,
      confirmText: '确认下线',
      destructive: true,
    });
    if (!confirmed) return;
    setRevoking(device.id);
    try {
      await client.delete(`/devices/${encodeURIComponent(device.id)}`);
      setDevices((list) => list.filter((d) => d.id !== device.id));
      setNotice('设备已下线');
    } catch (e) {
      setError(serviceErrorText(e));
    } finally {
      setRevoking(null);
    }
  };

  const rename = async () => {
    setError('');
    setNotice('');
    const problem = deviceNameProblem(nameValue);
    if (problem === 'empty') return setError('请输入设备名');
    if (problem === 'too_long') return setError('设备名最多 32 字');
    setSaving(true);
    try {
      const data = await client.put<{ device_name?: unknown }>('/devices/me', {
        device_name: nameValue.trim(),
      });
      const stored = typeof data?.device_name === 'string' ? data.device_name : nameValue.trim();
      setDevices((list) =>
        list.map((d) => (d.id === deviceId ? { ...d, device_name: stored } : d)),
      );
      setName(stored);
      setNotice('设备名已更新');
    } catch (e) {
      setError(serviceErrorText(e));
    } finally {
      setSaving(false);
    }
  };

  const generateLink = async () => {
    if (generatingRef.current) return;
    generatingRef.current = true;
    setGenerating(true);
    setError('');
    setNotice('');
    try {
      const token = await generateFeedToken(client);
      setLink(feedLink(serviceBase(), token, globalThis.location?.origin ?? 'http://localhost'));
      setFeed({ enabled: true, masked: maskFeedToken(token) });
      setNotice('订阅链接已生成，请立即复制保存（仅展示这一次）');
    } catch (e) {
      setError(serviceErrorText(e));
    } finally {
      generatingRef.current = false;
      setGenerating(false);
    }
  };

  const regenerateLink = async () => {
    const confirmed = await useConfirm.getState().confirm({
      title: '重新生成订阅链接',
      message:
        '重新生成后，旧订阅链接将立即失效（已添加的日历会停止更新），需用新链接重新订阅。确定继续？',
      confirmText: '重新生成',
      destructive: true,
    });
    if (confirmed) await generateLink();
  };

  const copyLink = async () => {
    try {
      await copyText(link);
      setError('');
      setNotice('订阅链接已复制');
    } catch {
      setNotice('');
      setError('复制失败，请手动选中复制');
    }
  };

  return (
    <Panel
      title={
        <>
          账户设置 <span className="account__username">{username}</span>
        </>
      }
      onClose={onClose}
    >
      {error && (
        <p className="account__error" role="alert">
          {error}
        </p>
      )}
      {notice && <p className="account__notice">✓ {notice}</p>}
      <section className="account__section">
        <h3>在线设备</h3>
        <DeviceList
          devices={shown}
          thisDeviceId={deviceId}
          now={now()}
          revoking={revoking}
          onRevoke={(d) => void revoke(d)}
        />
      </section>
      {mine && (
        <section className="account__section">
          <h3>给本机起个名（便于区分多台设备）</h3>
          <div className="account__rename">
            <input
              aria-label="本机名称"
              placeholder="如：公司电脑"
              value={nameValue}
              onChange={(e) => setName(e.target.value)}
            />
            <button
              type="button"
              disabled={saving || revoking !== null || nameValue.trim() === ''}
              onClick={() => void rename()}
            >
              {saving ? '保存中…' : '保存'}
            </button>
          </div>
        </section>
      )}
      <section className="account__section">
        <h3>账号信息</h3>
        <dl className="account__info">
          <dt>邮箱</dt>
          <dd>{email || '—'}</dd>
          <dt>邮箱验证</dt>
          <dd>已验证（登录即已启用）</dd>
        </dl>
      </section>
      <section className="account__section" aria-label="日历订阅">
        <h3 style={{ display: 'flex', justifyContent: 'space-between', gap: '0.5rem' }}>
          日历订阅
          {feed.enabled && <span className="account__username">{feed.masked}</span>}
        </h3>
        <p className="account__empty">
          {
            '生成 .ics 链接粘贴到系统日历 / Google Calendar 即可订阅；内容随本应用数据自动更新（对方按周期刷新）。'
          }
        </p>
        {link && (
          <div className="account__rename">
            <input
              readOnly
              aria-label="订阅链接"
              value={link}
              onFocus={(e) => e.currentTarget.select()}
            />
            <button type="button" onClick={() => void copyLink()}>
              复制
            </button>
          </div>
        )}
        <div className="account__rename" style={{ marginTop: '0.5rem' }}>
          {feed.enabled ? (
            <button type="button" disabled={generating} onClick={() => void regenerateLink()}>
              重新生成链接
            </button>
          ) : (
            <button type="button" disabled={generating} onClick={() => void generateLink()}>
              {generating ? '生成中…' : '生成订阅链接'}
            </button>
          )}
        </div>
        {feed.enabled && !link && (
          <p className="account__empty">
            完整链接只在生成时展示一次；忘记请重新生成（旧链接立即失效）。
          </p>
        )}
      </section>
    </Panel>
  );
}
