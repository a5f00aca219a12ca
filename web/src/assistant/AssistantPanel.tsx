// "AI 助手": the tabs "批量建任务" (a sentence turned into tasks the user reviews, then creates)
// and "每周总结" (the week summed up by the service). The summary's Markdown is drawn as elements,
// never as HTML, so nothing the service sends can run in the page.
import { useState } from 'react';
import { useStore } from 'zustand';
import { Panel, Tabs } from '../shell/ui';
import { ASSISTANT_TEXT_MAX, type ParsedTask } from './assistantService';
import {
  createAssistantStore,
  keptRows,
  summaryBlocks,
  type AssistantStore,
  type AssistantTab,
} from './assistantStore';
import './assistant.css';

const TABS: readonly { value: AssistantTab; label: string }[] = [
  { value: 'parse', label: '批量建任务' },
  { value: 'weekly', label: '每周总结' },
];

const PRIORITY_BADGES: Readonly<Record<string, string>> = { high: '高', medium: '中', low: '低' };

export interface AssistantPanelProps {
  onClose: () => void;
}

export function AssistantPanel({ onClose }: AssistantPanelProps) {
  // One store per opening: closing the panel discards everything in it.
  const [store] = useState(createAssistantStore);
  const tab = useStore(store, (s) => s.tab);
  const error = useStore(store, (s) => s.error);
  const quota = useStore(store, (s) => s.quota);
  const setTab = useStore(store, (s) => s.setTab);
  return (
    <Panel title="AI 助手" onClose={onClose} className="assistant-panel">
      <Tabs label="AI 助手" value={tab} options={TABS} onChange={setTab} />
      {tab === 'parse' ? <ParseTab store={store} /> : <WeeklyTab store={store} />}
      {error && (
        <p className="assistant-error" role="alert">
          {error}
        </p>
      )}
      {quota !== null && <p className="assistant-quota">本月剩余 {quota} 次</p>}
    </Panel>
  );
}

function ParseTab({ store }: { store: AssistantStore }) {
  const s = useStore(store);
  const kept = keptRows(s).length;
  return (
    <section className="assistant-tab">
      <textarea
        className="assistant-input"
        aria-label="要解析的内容"
        rows={4}
        maxLength={ASSISTANT_TEXT_MAX}
        placeholder="试试输入：明天下午3点开会，周五之前交报告"
        value={s.input}
        onChange={(e) => s.setInput(e.target.value)}
      />
      <button
        type="button"
        className="ui-button ui-button--primary"
        disabled={s.busy || s.input.trim() === ''}
        onClick={() => void s.parse()}
      >
        {s.busy ? '解析中…' : '解析任务'}
      </button>
      {s.parsed && (
        <>
          <p className="assistant-caption">
            解析出 {s.parsed.length} 个任务（已选 {kept}），确认后创建：
          </p>
          <ul className="assistant-rows" aria-label="解析出的任务">
            {s.parsed.map((row, i) => (
              <ParsedRow
                key={i}
                row={row}
                excluded={s.excluded.has(i)}
                date={s.overrides[i] ?? row.date}
                onToggle={() => s.toggle(i)}
                onDate={(date) => s.setDate(i, date)}
              />
            ))}
          </ul>
          <button
            type="button"
            className="ui-button ui-button--primary"
            disabled={s.busy || kept === 0}
            onClick={() => void s.create()}
          >
            创建 {kept} 个任务
          </button>
        </>
      )}
      {s.created !== null && (
        <p className="assistant-done">已创建 {s.created} 个任务，可在日历中查看。</p>
      )}
    </section>
  );
}

function ParsedRow({
  row,
  excluded,
  date,
  onToggle,
  onDate,
}: {
  row: ParsedTask;
  excluded: boolean;
  date: string;
  onToggle: () => void;
  onDate: (date: string) => void;
}) {
  const badge = PRIORITY_BADGES[row.priority];
  return (
    <li className={`assistant-row${excluded ? ' assistant-row--off' : ''}`}>
      <input
        type="checkbox"
        aria-label={`保留 ${row.content}`}
        checked={!excluded}
        onChange={onToggle}
      />
      <input
        type="date"
        className="assistant-date"
        aria-label={`${row.content} 的日期`}
        value={date}
        disabled={excluded}
        onChange={(e) => onDate(e.target.value)}
      />
      {row.time && <span className="assistant-time">{row.time}</span>}
      {badge && <span className={`assistant-badge assistant-badge--${row.priority}`}>{badge}</span>}
      <span className="assistant-content">{row.content}</span>
      {row.tags.length > 0 && (
        <span className="assistant-tags">{row.tags.map((t) => `#${t}`).join('')}</span>
      )}
    </li>
  );
}

function WeeklyTab({ store }: { store: AssistantStore }) {
  const busy = useStore(store, (s) => s.busy);
  const summary = useStore(store, (s) => s.summary);
  const generate = useStore(store, (s) => s.generate);
  return (
    <section className="assistant-tab">
      <p className="assistant-caption">
        基于本周任务完成、习惯打卡与专注时长生成三段式总结（本周回顾 / 亮点与风险 / 下周建议）。
      </p>
      <button
        type="button"
        className="ui-button ui-button--primary"
        disabled={busy}
        onClick={() => void generate()}
      >
        {busy ? '生成中…' : summary !== null ? '重新生成' : '生成本周总结'}
      </button>
      {summary !== null && <SummaryView summary={summary} />}
    </section>
  );
}

export function SummaryView({ summary }: { summary: string }) {
  return (
    <div className="assistant-summary" aria-label="本周总结">
      {summaryBlocks(summary).map((b, i) => {
        switch (b.kind) {
          case 'gap':
            return <div key={i} className="assistant-gap" />;
          case 'heading':
            return (
              <p key={i} className="assistant-heading">
                <strong>{b.text}</strong>
              </p>
            );
          case 'bullet':
            return (
              <p key={i} className="assistant-bullet">
                •{b.text}
              </p>
            );
          default:
            return <p key={i}>{b.text}</p>;
        }
      })}
    </div>
  );
}
