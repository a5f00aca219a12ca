// "版本与更新": the running version and a manual check. In a browser the page is always the
// newest build, so there is nothing to check.
import { useEffect, useRef, useState } from 'react';
import { Panel } from '../shell/ui';
import type { HostChannel } from './host';
import { UpdateNotice } from './UpdateNotice';
import type { UpdateOffer } from './updates';
import './updates.css';

export interface VersionDialogProps {
  /** Null in a browser. */
  host: {
    platform: 'desktop' | 'android';
    channel: HostChannel;
    appVersion: () => Promise<string>;
    check: () => Promise<UpdateOffer | null>;
    openExternal: (url: string) => Promise<void>;
  } | null;
  onPostpone: (version: string) => void;
  onClose: () => void;
}

type CheckResult = { kind: 'latest' } | { kind: 'failed' } | null;

export function VersionDialog({ host, onPostpone, onClose }: VersionDialogProps) {
  // undefined while the version query runs; '' when it failed.
  const [version, setVersion] = useState<string | undefined>(undefined);
  const [checking, setChecking] = useState(false);
  const [result, setResult] = useState<CheckResult>(null);
  const [offer, setOffer] = useState<UpdateOffer | null>(null);
  const open = useRef(true);

  useEffect(() => {
    open.current = true;
    if (!host) return;
    host.appVersion().then(
      (v) => open.current && setVersion(v),
      () => open.current && setVersion(''),
    );
    return () => {
      open.current = false;
    };
  }, [host]);

  const check = async () => {
    if (!host) return;
    setChecking(true);
    setResult(null);
    try {
      const found = await host.check();
      if (!open.current) return;
      if (found) setOffer(found);
      else setResult({ kind: 'latest' });
    } catch {
      if (open.current) setResult({ kind: 'failed' });
    } finally {
      if (open.current) setChecking(false);
    }
  };

  return (
    <Panel
      size="sm"
      title="版本与更新"
      onClose={onClose}
      footer={
        <button type="button" className="ui-button ui-button--primary" onClick={onClose}>
          完成
        </button>
      }
    >
      {host ? (
        <div className="version-row">
          <span>{version === undefined ? '当前版本…' : `当前版本 v${version}`}</span>
          <button
            type="button"
            className="ui-button"
            disabled={checking}
            onClick={() => void check()}
          >
            {checking ? '检查中…' : '检查更新'}
          </button>
        </div>
      ) : (
        <p className="version-row">Web 端 · 刷新即最新</p>
      )}
      {result?.kind === 'latest' && (
        <p className="update-latest" role="status">
          {version ? `已是最新版本（v${version}）` : '已是最新版本'}
        </p>
      )}
      {result?.kind === 'failed' && (
        <p className="update-failed" role="alert">
          检查更新失败，请稍后再试
        </p>
      )}
      {offer && host && (
        <UpdateNotice
          offer={offer}
          platform={host.platform}
          recordForced
          onPostpone={onPostpone}
          openExternal={host.openExternal}
          host={host.channel}
          onClose={() => setOffer(null)}
        />
      )}
    </Panel>
  );
}
