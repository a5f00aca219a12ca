// "数据导出": the whole local database as a JSON backup, or the tasks as a CSV table, saved
// through the host's save dialog (a download in a browser). One export runs at a time.
import { useState } from 'react';
import { Panel } from '../shell/ui';
import { exportData, type ExportFormat } from './transferData';
import './dataTransfer.css';

const CHOICES: readonly { format: ExportFormat; title: string; subtitle: string }[] = [
  {
    format: 'json',
    title: 'JSON 全量备份',
    subtitle: '任务 / 倒数日 / 提醒 / 笔记 / 课表 / 工作空间',
  },
  { format: 'csv', title: '任务 CSV', subtitle: '仅任务列表，Excel 可直接打开' },
];

export function ExportDialog({ onClose }: { onClose: () => void }) {
  const [running, setRunning] = useState<ExportFormat | null>(null);
  const [failed, setFailed] = useState(false);

  const run = async (format: ExportFormat) => {
    if (running) return;
    setRunning(format);
    setFailed(false);
    try {
      const outcome = await exportData(format);
      setRunning(null);
      if (outcome === 'saved') onClose();
    } catch {
      setRunning(null);
      setFailed(true);
    }
  };

  return (
    <Panel title="数据导出" onClose={onClose} size="sm" className="transfer-dialog">
      <ul className="transfer-export">
        {CHOICES.map(({ format, title, subtitle }) => (
          <li key={format} className="transfer-export__choice">
            <div className="transfer-export__text">
              <span className="transfer-export__title">{title}</span>
              <span className="transfer-export__subtitle">{subtitle}</span>
            </div>
            <button
              type="button"
              className="ui-button ui-button--primary"
              aria-label={`${title} ${running === format ? '导出中…' : '导出'}`}
              disabled={running !== null}
              onClick={() => void run(format)}
            >
              {running === format ? '导出中…' : '导出'}
            </button>
          </li>
        ))}
      </ul>
      {failed && (
        <p className="transfer__error" role="alert">
          请求失败，请重试
        </p>
      )}
      <p className="transfer__note">
        数据从本设备读取，离线也能导出；不含密码等账户敏感信息。桌面端会弹出保存对话框，浏览器端直接下载。
      </p>
    </Panel>
  );
}
