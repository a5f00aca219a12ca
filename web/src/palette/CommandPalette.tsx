// The command palette of the wide layout: one line of input over the commands that match it and
// the global search's hits for the same text, run by this palette's own search state. Arrow Up
// and Arrow Down follow the rows as shown (the "操作" commands, the "跳转" commands, then the
// hits) and stop at both ends.
import { useId, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useNavigate } from 'react-router';
import { toDateKey } from '../core';
import { useSearchState, type SearchOptions, type SearchResult } from '../search/searchState';
import { useFeatures } from '../shell/feature';
import { useDisplaySettings } from '../shell/settings';
import { Modal, useLayout } from '../shell/ui';
import { useUiPanels } from '../shell/uiPanels';
import {
  availableCommands,
  filterCommands,
  inSectionOrder,
  paletteQuery,
  SECTIONS,
  type Command,
  type CommandContext,
} from './commands';

export const PALETTE_INPUT_MAX = 100;
export const PALETTE_HITS = { tasks: 4, anniversaries: 4, reminders: 3 } as const;

interface Row {
  key: string;
  label: string;
  /** The right-aligned note of a search hit. */
  note?: string;
  section: string;
  run: (ctx: CommandContext) => void;
}

function commandRow(command: Command): Row {
  return {
    key: `cmd:${command.id}`,
    label: command.label,
    section: command.section,
    run: command.run,
  };
}

/** The hits the palette shows, in their order: tasks, countdown days, reminders. */
function hitRows(result: SearchResult): Row[] {
  const section = '搜索结果';
  return [
    ...result.tasks.slice(0, PALETTE_HITS.tasks).map((task) => ({
      key: `task:${task.id}`,
      label: task.content,
      note: task.completed ? `${task.date} · 已完成` : task.date,
      section,
      run: ({ navigate, panels }: CommandContext) => {
        navigate('/');
        panels.setCmdTaskDate(task.date);
      },
    })),
    ...result.anniversaries.slice(0, PALETTE_HITS.anniversaries).map((ann) => ({
      key: `ann:${ann.id}`,
      label: ann.title,
      note: ann.target_date,
      section,
      run: ({ navigate }: CommandContext) => navigate('/anniversaries'),
    })),
    ...result.reminders.slice(0, PALETTE_HITS.reminders).map((reminder) => ({
      key: `rem:${reminder.id}`,
      label: reminder.content,
      note: '提醒',
      section,
      run: ({ navigate }: CommandContext) => navigate('/'),
    })),
  ];
}

export interface CommandPaletteProps extends SearchOptions {
  onClose: () => void;
}

export function CommandPalette({ onClose, ...searchOptions }: CommandPaletteProps) {
  const features = useFeatures();
  const settings = useDisplaySettings((s) => s.settings);
  const navigate = useNavigate();
  const [input, setInput] = useState('');
  const [active, setActive] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const titleId = useId();
  const listId = useId();
  const search = useSearchState(input, searchOptions);

  const offered = useMemo(
    () => availableCommands(features, settings, useUiPanels.getState()),
    [features, settings],
  );
  const query = paletteQuery(input);
  const commands = useMemo(() => inSectionOrder(filterCommands(offered, query)), [offered, query]);
  const hits = useMemo(() => (query === '' ? [] : hitRows(search.result)), [query, search.result]);
  const rows = useMemo(() => [...commands.map(commandRow), ...hits], [commands, hits]);
  const current = Math.min(active, rows.length - 1);
  const searching = query !== '' && search.loading;

  const runRow = (row: Row | undefined) => {
    if (!row) return;
    onClose();
    row.run({
      navigate: (path) => void navigate(path),
      panels: useUiPanels.getState(),
      today: () => toDateKey(new Date()),
    });
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.nativeEvent.isComposing) return;
    if (event.key === 'ArrowDown') {
      event.preventDefault();
      setActive(Math.min(current + 1, rows.length - 1));
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      setActive(Math.max(current - 1, 0));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      runRow(rows[current]);
    }
  };

  const rowId = (index: number) => `${listId}-${index}`;
  const renderRow = (row: Row, index: number) => (
    <div
      key={row.key}
      id={rowId(index)}
      role="option"
      aria-selected={index === current}
      className={index === current ? 'palette__row palette__row--active' : 'palette__row'}
      onMouseEnter={() => setActive(index)}
      onClick={() => runRow(row)}
    >
      <span className="palette__label">{row.label}</span>
      {row.note !== undefined && <span className="palette__note">{row.note}</span>}
    </div>
  );

  const groups: { title: string; from: number; rows: Row[] }[] = [];
  let from = 0;
  for (const section of SECTIONS) {
    const inSection = commands.filter((c) => c.section === section).map(commandRow);
    if (inSection.length > 0) groups.push({ title: section, from, rows: inSection });
    from += inSection.length;
  }

  let empty: string | null = null;
  if (rows.length === 0 && !searching) {
    empty = query === '' ? '输入命令或关键词开始' : `没有匹配「${input.trim()}」的命令或结果`;
  }

  return (
    <Modal
      labelledBy={titleId}
      placement="center"
      onDismiss={onClose}
      initialFocus={inputRef}
      className="palette"
    >
      <h2 id={titleId} className="palette__title">
        命令面板
      </h2>
      <div className="palette__field">
        <input
          ref={inputRef}
          type="text"
          className="palette__input"
          role="combobox"
          aria-expanded="true"
          aria-controls={listId}
          aria-activedescendant={current >= 0 ? rowId(current) : undefined}
          placeholder="输入命令或关键词…（新建 / 跳转 / 搜索）"
          maxLength={PALETTE_INPUT_MAX}
          value={input}
          onChange={(e) => {
            setInput(e.target.value);
            setActive(0);
          }}
          onKeyDown={onKeyDown}
        />
        <kbd className="palette__kbd">Esc</kbd>
      </div>
      <div className="palette__list" id={listId} role="listbox" aria-label="命令与搜索结果">
        {groups.map((group) => (
          <div key={group.title} role="group" aria-label={group.title} className="palette__group">
            <div className="palette__section">{group.title}</div>
            {group.rows.map((row, i) => renderRow(row, group.from + i))}
          </div>
        ))}
        {(hits.length > 0 || searching) && (
          <div role="group" aria-label="搜索结果" className="palette__group">
            <div className="palette__section">
              搜索结果
              {searching && (
                <span className="palette__searching" role="status">
                  <span className="palette__spinner" aria-hidden="true" />
                  搜索中
                </span>
              )}
            </div>
            {hits.map((row, i) => renderRow(row, commands.length + i))}
          </div>
        )}
        {empty !== null && <p className="palette__empty">{empty}</p>}
        {query !== '' && search.error !== '' && (
          <p className="palette__error" role="alert">
            {search.error}
          </p>
        )}
      </div>
      <footer className="palette__footer">
        <span>
          <kbd className="palette__kbd">↑</kbd>
          <kbd className="palette__kbd">↓</kbd>
          选择
        </span>
        <span>
          <kbd className="palette__kbd">Enter</kbd>
          确认
        </span>
        <span>
          <kbd className="palette__kbd">⌘K</kbd>
          关闭
        </span>
      </footer>
    </Modal>
  );
}

/** Mounted while `commandOpen` is set; the palette exists only in the wide layout. */
export function CommandPaletteHost({ onClose }: { onClose: () => void }) {
  return useLayout() === 'wide' ? <CommandPalette onClose={onClose} /> : null;
}
