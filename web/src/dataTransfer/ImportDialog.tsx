// "数据导入": pick a backup of this program or a 滴答清单 CSV, see every item it holds, choose,
// confirm, and watch the run write them through the normal change path; the result says how many
// were written and lists the failures, which can be saved as a report.
import { memo, useMemo, useRef, useState } from 'react';
import { readImportFile, type ImportItem } from '../core';
import { openTextFile } from '../platform/files';
import { ConfirmDialog, Panel } from '../shell/ui';
import {
  adoptForeignRecords,
  existingIds,
  runImport,
  saveErrorReport,
  todayKey,
  type ImportOutcome,
} from './transferData';
import './dataTransfer.css';

const KIND_BADGES: Record<ImportItem['kind'], string> = {
  task: '任务',
  anniversary: '倒数日',
  reminder: '提醒',
  note: '笔记',
  class: '课表',
  class_config: '课表配置',
};

/** Larger files are refused before they are read: a backup at the item limit is far smaller. */
const MAX_FILE_BYTES = 64 * 1024 * 1024;
const SHOWN_FAILURES = 20;
const PROGRESS_INTERVAL_MS = 100;

interface Preview {
  items: ImportItem[];
  /** Per item: its record is stored here already and will be skipped. */
  existing: boolean[];
}

type Picked = { name: string } & ({ preview: Preview } | { fatal: string });

export interface ImportDialogProps {
  onClose: () => void;
  /** Only a signed-in account can take imported records. */
  signedIn: boolean;
  /** Picks and reads a file; the platform's file dialog by default. */
  pickFile?: () => Promise<{ name: string; text: string } | null>;
}

const defaultPick = () =>
  openTextFile({
    title: '选择要导入的文件',
    filters: [{ name: '备份或 CSV', extensions: ['json', 'csv'] }],
    maxBytes: MAX_FILE_BYTES,
  });

export function ImportDialog({ onClose, signedIn, pickFile = defaultPick }: ImportDialogProps) {
  const [picked, setPicked] = useState<Picked | null>(null);
  const [selected, setSelected] = useState<ReadonlySet<number>>(new Set());
  const [confirming, setConfirming] = useState(false);
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);
  const [outcome, setOutcome] = useState<ImportOutcome | null>(null);
  const [runError, setRunError] = useState('');
  const choosing = useRef(false);

  const choose = async () => {
    if (choosing.current || progress) return;
    choosing.current = true;
    try {
      let file: { name: string; text: string } | null;
      try {
        file = await pickFile();
      } catch {
        setPicked({ name: '', fatal: '读取文件失败' });
        setSelected(new Set());
        return;
      }
      if (!file) return;
      const read = readImportFile(file.text, todayKey());
      if ('error' in read) {
        setPicked({ name: file.name, fatal: read.error });
        setSelected(new Set());
        return;
      }
      const items = read.source === 'backup' ? await adoptForeignRecords(read.items) : read.items;
      const ids = read.source === 'backup' ? await existingIds() : new Set<string>();
      const existing = items.map((i) => i.record !== null && i.id !== '' && ids.has(i.id));
      const preselected = new Set<number>();
      items.forEach((item, index) => {
        if (item.error === '' && !existing[index]) preselected.add(index);
      });
      setPicked({ name: file.name, preview: { items, existing } });
      setSelected(preselected);
      setRunError('');
    } catch (error) {
      setPicked({ name: '', fatal: error instanceof Error ? error.message : String(error) });
    } finally {
      choosing.current = false;
    }
  };

  const run = async (preview: Preview) => {
    setConfirming(false);
    const chosen = preview.items.filter((_, index) => selected.has(index));
    setProgress({ done: 0, total: chosen.length });
    // A few updates a second are enough to watch; one per item would redraw for every write.
    let shown = 0;
    const report = (done: number, total: number) => {
      const now = performance.now();
      if (done < total && now - shown < PROGRESS_INTERVAL_MS) return;
      shown = now;
      setProgress({ done, total });
    };
    try {
      setOutcome(await runImport(chosen, report));
    } catch (error) {
      setRunError(error instanceof Error ? error.message : String(error));
    } finally {
      setProgress(null);
    }
  };

  if (!signedIn) {
    return (
      <Panel title="数据导入" onClose={onClose} size="md" className="transfer-dialog">
        <p className="transfer__note">数据导入需要登录后才能写入账户，请先登录再试。</p>
      </Panel>
    );
  }

  if (outcome && picked) {
    return (
      <Panel title="数据导入" onClose={onClose} size="md" className="transfer-dialog">
        <ImportResult
          outcome={outcome}
          onReport={() => void saveErrorReport(picked.name, outcome)}
          onDone={onClose}
        />
      </Panel>
    );
  }

  const preview = picked && 'preview' in picked ? picked.preview : null;
  return (
    <Panel
      title="数据导入"
      onClose={onClose}
      size="md"
      className="transfer-dialog"
      dismissible={progress === null}
    >
      <button
        type="button"
        className="ui-button transfer-import__choose"
        disabled={progress !== null}
        onClick={() => void choose()}
      >
        {picked && picked.name !== ''
          ? `已选择：${picked.name}（点此重选）`
          : '选择文件（自家 JSON 备份 / 滴答清单 CSV）'}
      </button>
      <p className="transfer__note">
        支持「数据导出」生成的 JSON 全量备份（带原 id
        幂等跳过，重复导入不产生重复数据）与滴答清单导出的
        CSV（标题/日期/时间/优先级/重复自动映射）。工作空间归属不随导入迁移。
      </p>
      {picked && 'fatal' in picked && (
        <p className="transfer__error" role="alert">
          {picked.fatal}
        </p>
      )}
      {preview && (
        <PreviewList
          preview={preview}
          selected={selected}
          disabled={progress !== null}
          onChange={setSelected}
        />
      )}
      {progress && (
        <div className="transfer-import__progress" role="status">
          <progress max={progress.total} value={progress.done} />
          <span>
            正在导入 {progress.done} / {progress.total}
          </span>
        </div>
      )}
      {runError !== '' && (
        <p className="transfer__error" role="alert">
          {runError}
        </p>
      )}
      {preview && (
        <div className="transfer-import__actions">
          <button
            type="button"
            className="ui-button ui-button--primary"
            disabled={selected.size === 0 || progress !== null}
            onClick={() => setConfirming(true)}
          >
            导入 {selected.size} 条
          </button>
        </div>
      )}
      {confirming && preview && (
        <ConfirmDialog
          title="确认导入"
          message={`将导入 ${selected.size} 条数据并立即同步到云端（多端可见）。此操作不可撤销，确认继续？`}
          confirmText="确认导入"
          onConfirm={() => void run(preview)}
          onCancel={() => setConfirming(false)}
        />
      )}
    </Panel>
  );
}

// Memoised: the progress of a run redraws the dialog often, and the list may hold 2,000 lines.
const PreviewList = memo(function PreviewList({
  preview,
  selected,
  disabled,
  onChange,
}: {
  preview: Preview;
  selected: ReadonlySet<number>;
  disabled: boolean;
  onChange: (next: ReadonlySet<number>) => void;
}) {
  const { items, existing } = preview;
  const counts = useMemo(
    () => ({
      existing: existing.filter(Boolean).length,
      faulty: items.filter((i) => i.error !== '').length,
    }),
    [items, existing],
  );
  const toggle = (index: number) => {
    const next = new Set(selected);
    if (next.has(index)) next.delete(index);
    else next.add(index);
    onChange(next);
  };
  let summary = `共 ${items.length} 条 · 已选 ${selected.size} 条`;
  if (counts.existing > 0) summary += ` · 已存在跳过 ${counts.existing} 条`;
  if (counts.faulty > 0) summary += ` · 异常 ${counts.faulty} 条`;
  return (
    <div className="transfer-preview">
      <div className="transfer-preview__bar">
        <span className="transfer-preview__summary">{summary}</span>
        <button
          type="button"
          className="ui-button"
          disabled={disabled}
          onClick={() =>
            onChange(new Set(items.flatMap((item, index) => (item.error === '' ? [index] : []))))
          }
        >
          全选
        </button>
        <button
          type="button"
          className="ui-button"
          disabled={disabled}
          onClick={() => onChange(new Set())}
        >
          清空
        </button>
      </div>
      <ul className="transfer-preview__list" aria-label="导入预览">
        {items.map((item, index) => {
          const faulty = item.error !== '';
          return (
            <li key={index}>
              <label className="transfer-preview__line">
                <input
                  type="checkbox"
                  checked={selected.has(index)}
                  disabled={disabled}
                  onChange={() => toggle(index)}
                />
                <span className="transfer-preview__badge">{KIND_BADGES[item.kind]}</span>
                <span
                  className={`transfer-preview__label${faulty ? ' transfer-preview__label--faulty' : ''}`}
                >
                  {item.label}
                </span>
                {existing[index] && (
                  <span className="transfer-preview__mark" title="本地已存在，将跳过">
                    已存在
                  </span>
                )}
                {faulty && (
                  <span
                    className="transfer-preview__mark transfer-preview__mark--faulty"
                    title={item.error}
                  >
                    异常
                  </span>
                )}
                <span className="transfer-preview__meta">{item.meta}</span>
              </label>
            </li>
          );
        })}
      </ul>
    </div>
  );
});

function ImportResult({
  outcome,
  onReport,
  onDone,
}: {
  outcome: ImportOutcome;
  onReport: () => void;
  onDone: () => void;
}) {
  const failures = outcome.failures.length;
  return (
    <div className="transfer-result">
      <p className="transfer-result__line" role="status">
        导入完成：成功 {outcome.successes} 条{failures > 0 ? `，失败 ${failures} 条` : ''}
      </p>
      {failures > 0 && (
        <ul className="transfer-result__failures">
          {outcome.failures.slice(0, SHOWN_FAILURES).map((line, index) => (
            <li key={index} title={line}>
              {line}
            </li>
          ))}
          {failures > SHOWN_FAILURES && <li>…共 {failures} 条</li>}
        </ul>
      )}
      <div className="transfer-import__actions">
        <button type="button" className="ui-button" onClick={onReport}>
          导出错误报告
        </button>
        <button type="button" className="ui-button ui-button--primary" onClick={onDone}>
          完成
        </button>
      </div>
    </div>
  );
}
