// The notice offering a newer version. On the desktop "立即更新" opens the download address in
// the browser; on a phone host the host downloads the package, reports progress and installs it.
import { useEffect, useRef, useState } from 'react';
import { Panel } from '../shell/ui';
import type { HostChannel } from './host';
import type { UpdateOffer } from './updates';
import './updates.css';

export const DOWNLOAD_FAILED = '下载失败，可改用浏览器下载';

export interface DownloadProgress {
  downloaded: number;
  total: number;
  percent: number;
}

export interface UpdateNoticeProps {
  offer: UpdateOffer;
  /** "desktop" opens the address; "android" downloads and installs through the host. */
  platform: 'desktop' | 'android';
  /**
   * Whether putting the notice off records the version as postponed even when it is forced
   * (the notice opened from "版本与更新" records it always; the automatic one only when not forced).
   */
  recordForced: boolean;
  onPostpone: (version: string) => void;
  openExternal: (url: string) => Promise<void>;
  /** The phone host's channel, for the download; unused on the desktop. */
  host?: HostChannel | null;
  onClose: () => void;
}

const MB = 1_048_576;

/** Text of a failed download: the failure itself when it is a text, else its message. */
function failureText(error: unknown): string {
  if (typeof error === 'string' && error) return error;
  if (error instanceof Error && error.message) return error.message;
  return DOWNLOAD_FAILED;
}

function progressOf(payload: unknown): DownloadProgress | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const { downloaded, total, percent } = payload as Record<string, unknown>;
  if (typeof percent !== 'number') return null;
  return {
    downloaded: typeof downloaded === 'number' ? downloaded : 0,
    total: typeof total === 'number' ? total : 0,
    percent: Math.max(0, Math.min(100, Math.round(percent))),
  };
}

export function UpdateNotice({
  offer,
  platform,
  recordForced,
  onPostpone,
  openExternal,
  host,
  onClose,
}: UpdateNoticeProps) {
  const { entry, currentVersion } = offer;
  const [running, setRunning] = useState(false);
  const [progress, setProgress] = useState<DownloadProgress | null>(null);
  const [error, setError] = useState<string | null>(null);
  const open = useRef(true);
  useEffect(
    () => () => {
      open.current = false;
    },
    [],
  );

  const downloading = progress !== null;

  useEffect(() => {
    if (!downloading || !host) return;
    return host.listen('apk-download-progress', (payload) => {
      const next = progressOf(payload);
      if (next && open.current) setProgress(next);
    });
  }, [downloading, host]);

  const postpone = () => {
    if (!entry.force || recordForced) onPostpone(entry.version);
    onClose();
  };

  const update = async () => {
    setRunning(true);
    setError(null);
    if (platform === 'desktop') {
      try {
        await openExternal(entry.url);
        if (open.current) onClose();
      } catch {
        if (open.current) setRunning(false);
      }
      return;
    }
    setProgress({ downloaded: 0, total: 0, percent: 0 });
    try {
      if (!host) throw new Error(DOWNLOAD_FAILED);
      const path = await host.invoke('download_update_apk', { url: entry.url });
      await host.invoke('install_update_apk', { path });
      if (open.current) onClose();
    } catch (failure) {
      if (!open.current) return;
      setProgress(null);
      setRunning(false);
      setError(failureText(failure));
    }
  };

  const primaryLabel = downloading
    ? `下载中 ${progress.percent}%`
    : running
      ? '正在打开…'
      : '立即更新';

  return (
    <Panel
      size="sm"
      title={
        <>
          发现新版本 <span className="update-badge">v{entry.version}</span>
        </>
      }
      onClose={postpone}
      dismissible={!entry.force && !downloading}
      className="update-notice"
      footer={
        <>
          {!(entry.force && downloading) && (
            <button type="button" className="ui-button" disabled={downloading} onClick={postpone}>
              {downloading ? '下载中…' : '下次再说'}
            </button>
          )}
          <button
            type="button"
            className="ui-button ui-button--primary"
            disabled={running}
            onClick={() => void update()}
          >
            {primaryLabel}
          </button>
        </>
      }
    >
      {entry.force && <p className="update-forced">当前版本过旧，建议立即升级后继续使用</p>}
      {entry.notes && <p className="update-notes">{entry.notes}</p>}
      {downloading ? (
        <div className="update-progress">
          <progress max={100} value={progress.percent} aria-label="下载进度" />
          <p className="update-note">
            正在下载更新包 {progress.percent}%
            {progress.total > 0 &&
              `（${(progress.downloaded / MB).toFixed(1)} / ${(progress.total / MB).toFixed(1)} MB）`}
            ，完成后将自动弹出系统安装确认。
          </p>
        </div>
      ) : (
        <p className="update-note">当前版本 v{currentVersion}</p>
      )}
      {error && (
        <p className="update-error" role="alert">
          {error}
        </p>
      )}
    </Panel>
  );
}
