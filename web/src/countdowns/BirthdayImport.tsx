// "导入通讯录生日": birthdays from a vCard file the user exports from a phone or a mail program's
// contacts. The file is read on this device only (by the core's reader); the user ticks the
// contacts to take, and each becomes a yearly countdown day with a yearly reminder.
import { useState } from 'react';
import { readBirthdays, VCARD_MAX_BYTES, type BirthdaySkip } from '../core';
import { FileTooLargeError, openTextFile } from '../platform/files';
import type { HostChannel } from '../platform/host';
import { Panel } from '../shell/ui';
import { useReminderStore } from '../modules/reminders/reminderStore';
import { useAnniversaryStore } from './anniversaryStore';
import { birthdayTitle, importBirthdays, type BirthdayContact } from './birthdayImport';
import './page.css';

const NOTHING_PICKED = '没有选到含生日的联系人（或已取消选择）';

const pad = (n: number) => String(n).padStart(2, '0');

/** "已跳过 3 个联系人（无生日信息 2 个，生日无法识别 1 个）"; empty when none was skipped. */
export function skippedSummary(skipped: readonly BirthdaySkip[]): string {
  if (skipped.length === 0) return '';
  const counts = new Map<string, number>();
  for (const { reason } of skipped) counts.set(reason, (counts.get(reason) ?? 0) + 1);
  const parts = [...counts].map(([reason, n]) => `${reason} ${n} 个`);
  return `已跳过 ${skipped.length} 个联系人（${parts.join('，')}）`;
}

function readFailureText(e: unknown): string {
  if (e instanceof FileTooLargeError) {
    return `文件超过 ${Math.floor(e.maxBytes / (1024 * 1024))} MB，无法读取`;
  }
  const message = e instanceof Error ? e.message.trim() : '';
  return message === '' ? '文件读取失败，请重试' : `文件读取失败：${message}`;
}

type Screen =
  | { kind: 'pick' }
  | { kind: 'list'; contacts: BirthdayContact[]; skipped: BirthdaySkip[] }
  | { kind: 'done'; count: number };

export interface BirthdayImportProps {
  onClose: () => void;
  /** The clock; the real one unless a test hands in its own. */
  now?: () => number;
  /** The desktop host's channel; the real one unless a test replaces it. */
  hostChannel?: HostChannel | null;
}

export function BirthdayImport({ onClose, now = Date.now, hostChannel }: BirthdayImportProps) {
  const [screen, setScreen] = useState<Screen>({ kind: 'pick' });
  const [ticked, setTicked] = useState<boolean[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const pickFile = async () => {
    setError('');
    setBusy(true);
    try {
      const options = {
        title: '选择 vCard 文件',
        filters: [{ name: 'vCard', extensions: ['vcf', 'vcard'] }],
        maxBytes: VCARD_MAX_BYTES,
      };
      const file = await (hostChannel === undefined
        ? openTextFile(options)
        : openTextFile(options, hostChannel));
      if (file === null) {
        setError(NOTHING_PICKED);
        return;
      }
      const read = readBirthdays(file.text);
      if ('error' in read) {
        setError(read.error);
        return;
      }
      if (read.contacts.length === 0) {
        const summary = skippedSummary(read.skipped);
        setError(summary === '' ? NOTHING_PICKED : `${NOTHING_PICKED}。${summary}`);
        return;
      }
      setTicked(read.contacts.map(() => true));
      setScreen({ kind: 'list', contacts: read.contacts, skipped: read.skipped });
    } catch (e) {
      setError(readFailureText(e));
    } finally {
      setBusy(false);
    }
  };

  const runImport = async (contacts: readonly BirthdayContact[]) => {
    const chosen = contacts.filter((_, i) => ticked[i]);
    setError('');
    setBusy(true);
    const outcome = await importBirthdays(
      chosen,
      {
        createAnniversary: (input) => useAnniversaryStore.getState().create(input),
        createReminder: (input) => useReminderStore.getState().create(input),
      },
      now,
    );
    setBusy(false);
    if (outcome.error === null) {
      setScreen({ kind: 'done', count: outcome.imported });
      return;
    }
    // The contacts already imported are unticked, so that trying again does not import them twice.
    const done = new Set(chosen.slice(0, outcome.imported));
    setTicked((was) => was.map((t, i) => t && !done.has(contacts[i]!)));
    setError(outcome.error);
  };

  const errorLine = error && (
    <p className="birthday-error" role="alert">
      {error}
    </p>
  );

  let body;
  if (screen.kind === 'pick') {
    body = (
      <div className="birthday-intro">
        <p className="birthday-intro__title">从 vCard 文件批量导入生日</p>
        <p className="birthday-intro__text">
          {'从手机或邮箱的通讯录导出 .vcf 文件后在这里选择；文件只在本机读取，' +
            '每个生日生成「每年」重复的生日纪念日，并带一条提醒。'}
        </p>
        {errorLine}
        <button
          type="button"
          className="ui-button ui-button--primary"
          disabled={busy}
          onClick={() => void pickFile()}
        >
          {busy ? '读取中…' : '选择 vCard 文件'}
        </button>
      </div>
    );
  } else if (screen.kind === 'list') {
    const { contacts, skipped } = screen;
    const count = ticked.filter(Boolean).length;
    const summary = skippedSummary(skipped);
    body = (
      <div className="birthday-list">
        <div className="birthday-list__bar">
          <span>{`共 ${contacts.length} 个生日 · 已勾选 ${count} 个`}</span>
          <button
            type="button"
            className="ui-button countdown-button"
            disabled={busy}
            onClick={() => setTicked(contacts.map(() => true))}
          >
            全选
          </button>
          <button
            type="button"
            className="ui-button countdown-button"
            disabled={busy}
            onClick={() => setTicked(contacts.map(() => false))}
          >
            清空
          </button>
        </div>
        {summary && <p className="birthday-skipped">{summary}</p>}
        <ul className="birthday-contacts" aria-label="联系人">
          {contacts.map((c, i) => (
            <li key={i}>
              <label className="birthday-contact">
                <input
                  type="checkbox"
                  checked={ticked[i] ?? false}
                  disabled={busy}
                  onChange={(e) => {
                    const on = e.target.checked;
                    setTicked((was) => was.map((t, j) => (j === i ? on : t)));
                  }}
                />
                <span className="birthday-contact__name">{birthdayTitle(c)}</span>
                {c.year === null && <span className="countdown-badge">仅月日</span>}
                <span className="birthday-contact__date">{`${pad(c.month)}/${pad(c.day)}`}</span>
              </label>
            </li>
          ))}
        </ul>
        {errorLine}
        <button
          type="button"
          className="ui-button ui-button--primary birthday-submit"
          disabled={busy || count === 0}
          onClick={() => void runImport(contacts)}
        >
          {busy ? '导入中…' : `导入 ${count} 个生日`}
        </button>
        <p className="birthday-note">每个生日建一条「每年」纪念日 + 一条提醒</p>
      </div>
    );
  } else {
    body = (
      <div className="birthday-done">
        <p className="birthday-done__title">{`已导入 ${screen.count} 个生日纪念日`}</p>
        <p className="birthday-done__text">每年周年自动倒数，并各带一条提前 1 天的提醒。</p>
        <button type="button" className="ui-button ui-button--primary" onClick={onClose}>
          完成
        </button>
      </div>
    );
  }

  return (
    <Panel title="导入通讯录生日" onClose={onClose} dismissible={!busy} className="birthday-import">
      {body}
    </Panel>
  );
}
