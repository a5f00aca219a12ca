// "笔记": the note list of the current workspace and the editor. From 768 px wide both stand side by
// side; below that the page shows one of them at a time. The editor edits a buffer and saves it
// 400 ms after the last change; a pending save is written before another note is selected and when the
// page closes, so a quick switch or leaving the page loses nothing.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { toDateKey } from '../../core';
import type { Note } from '../../store';
import { serviceErrorText } from '../../sync/serviceClient';
import {
  BackIcon,
  PinIcon,
  PlusIcon,
  TrashIcon,
  useConfirm,
  useLayout,
  useMediaQuery,
} from '../../shell/ui';
import { WorkspaceSelect } from '../../workspaces/WorkspaceSelect';
import { useNoteStore } from './noteStore';
import './notes.css';

export const SAVE_DELAY_MS = 400;
export const MAX_TITLE = 100;
export const MAX_CONTENT = 10_000;
const UNTITLED = '未命名笔记';
const TWO_COLUMNS = '(min-width: 768px)';

/** The first `max` characters (code points, so no character is cut in half). */
export function firstChars(text: string, max: number): string {
  if (text.length <= max) return text;
  return Array.from(text).slice(0, max).join('');
}

function localDateTime(ms: number): string {
  const d = new Date(ms);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${toDateKey(d)} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

interface Buffer {
  id: string;
  title: string;
  content: string;
}

interface PendingSave extends Buffer {
  timer: ReturnType<typeof setTimeout>;
}

export function NotesPage() {
  const navigate = useNavigate();
  const wide = useLayout() === 'wide';
  const twoColumns = useMediaQuery(TWO_COLUMNS);
  // The notes of every workspace; each editor shows and changes its note's workspace.
  const notes = useNoteStore((s) => s.notes);
  const loaded = useNoteStore((s) => s.loaded);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [mode, setMode] = useState<'list' | 'edit'>('list');
  const [error, setError] = useState('');
  const [buffer, setBuffer] = useState<Buffer | null>(null);
  const pending = useRef<PendingSave | null>(null);
  const titleField = useRef<HTMLInputElement>(null);
  // A note just created, whose title field takes the focus with the placeholder title selected,
  // so the first keystrokes replace "未命名笔记" instead of being appended to it.
  const [freshId, setFreshId] = useState<string | null>(null);

  // Once loaded, a missing or vanished selection falls to the first note.
  const selected = notes.find((n) => n.id === selectedId) ?? (loaded ? (notes[0] ?? null) : null);

  useEffect(() => {
    useNoteStore
      .getState()
      .fetchAll()
      .catch((e: unknown) => setError(serviceErrorText(e)));
  }, []);

  // The buffer follows the selection, not later versions of the same note: an edit arriving
  // from another device does not overwrite what is being typed.
  if (selected && buffer?.id !== selected.id) {
    setBuffer({ id: selected.id, title: selected.title, content: selected.content });
  }
  const shown = selected && buffer?.id === selected.id ? buffer : null;

  const shownId = shown?.id ?? null;
  useEffect(() => {
    const field = titleField.current;
    if (freshId === null || shownId !== freshId || !field) return;
    field.focus();
    field.select();
    setFreshId(null);
  }, [freshId, shownId]);

  /** Writes a pending save now. Automatic saves report nothing: the queue retries them. */
  const flush = useCallback(() => {
    const p = pending.current;
    if (!p) return;
    clearTimeout(p.timer);
    pending.current = null;
    useNoteStore
      .getState()
      .update(p.id, { title: p.title, content: p.content })
      .catch(() => {});
  }, []);

  const cancelPending = () => {
    if (pending.current) clearTimeout(pending.current.timer);
    pending.current = null;
  };

  useEffect(() => flush, [flush]);

  const edit = (change: Partial<Pick<Buffer, 'title' | 'content'>>) => {
    if (!shown) return;
    const next = { ...shown, ...change };
    setBuffer(next);
    cancelPending();
    pending.current = { ...next, timer: setTimeout(flush, SAVE_DELAY_MS) };
  };

  const select = (id: string) => {
    flush();
    setSelectedId(id);
    setMode('edit');
  };

  const createNote = async () => {
    flush();
    setError('');
    try {
      const note = await useNoteStore.getState().create({ title: UNTITLED, content: '' });
      setSelectedId(note.id);
      setMode('edit');
      setFreshId(note.id);
    } catch (e) {
      setError(serviceErrorText(e));
    }
  };

  const togglePin = () => {
    if (!selected || !shown) return;
    cancelPending();
    useNoteStore
      .getState()
      .update(selected.id, { title: shown.title, content: shown.content, pinned: !selected.pinned })
      .catch(() => {});
  };

  const moveNote = (workspace: string | null) => {
    if (!selected || !shown) return;
    cancelPending();
    useNoteStore
      .getState()
      .update(selected.id, {
        title: shown.title,
        content: shown.content,
        sub_account_id: workspace,
      })
      .catch(() => {});
  };

  const deleteNote = async () => {
    if (!selected || !shown) return;
    const id = selected.id;
    const confirmed = await useConfirm.getState().confirm({
      title: '删除笔记',
      message: `确定删除「${shown.title || UNTITLED}」？`,
      confirmText: '删除',
      destructive: true,
    });
    if (!confirmed) return;
    if (pending.current?.id === id) cancelPending();
    setError('');
    try {
      await useNoteStore.getState().remove(id);
    } catch (e) {
      setError(serviceErrorText(e));
    }
    setSelectedId(null);
    setMode('list');
  };

  const showList = twoColumns || mode === 'list';
  const showEditor = twoColumns || mode === 'edit';

  return (
    <div className={`notes-page${twoColumns ? ' notes-page--split' : ''}`}>
      <header className="notes-header">
        <div>
          <h1 className="notes-header__title">笔记</h1>
          <p className="notes-header__subtitle">云端同步 · 离线可编辑。</p>
        </div>
        <div className="notes-header__actions">
          {wide ? (
            <>
              <button
                type="button"
                className="ui-button notes-button"
                onClick={() => void navigate('/')}
              >
                <BackIcon />
                {' 返回日历'}
              </button>
              <button
                type="button"
                className="ui-button ui-button--primary notes-button"
                onClick={() => void createNote()}
              >
                <PlusIcon />
                {' 新建笔记'}
              </button>
            </>
          ) : (
            <button
              type="button"
              className="ui-button ui-button--primary notes-button"
              onClick={() => void createNote()}
            >
              <PlusIcon />
              {' 新建'}
            </button>
          )}
        </div>
      </header>
      {error && (
        <p className="notes-error" role="alert">
          {error}
        </p>
      )}
      <div className="notes-body">
        {showList && (
          <NoteList
            notes={notes}
            loaded={loaded}
            selectedId={selected?.id ?? null}
            onSelect={select}
            onCreate={() => void createNote()}
          />
        )}
        {showEditor &&
          (selected && shown ? (
            <section className="notes-editor" aria-label="笔记编辑">
              <div className="notes-editor__bar">
                {!twoColumns && (
                  <button
                    type="button"
                    className="ui-button notes-button"
                    onClick={() => {
                      flush();
                      setMode('list');
                    }}
                  >
                    返回列表
                  </button>
                )}
                <input
                  ref={titleField}
                  className="notes-editor__title"
                  aria-label="笔记标题"
                  placeholder="笔记标题"
                  value={shown.title}
                  onChange={(e) => edit({ title: firstChars(e.target.value, MAX_TITLE) })}
                />
                <button
                  type="button"
                  className={`ui-button notes-button${selected.pinned ? ' notes-button--on' : ''}`}
                  title={selected.pinned ? '取消置顶' : '置顶'}
                  aria-pressed={selected.pinned}
                  onClick={togglePin}
                >
                  {selected.pinned ? '已置顶' : '置顶'}
                </button>
                <button
                  type="button"
                  className="ui-button notes-button notes-button--danger"
                  title="删除笔记"
                  onClick={() => void deleteNote()}
                >
                  <TrashIcon />
                  {' 删除'}
                </button>
              </div>
              <WorkspaceSelect value={selected.sub_account_id} onChange={moveNote} />
              <textarea
                className="notes-editor__body"
                aria-label="笔记内容"
                placeholder="开始记录…"
                value={shown.content}
                onChange={(e) => edit({ content: firstChars(e.target.value, MAX_CONTENT) })}
              />
              <p className="notes-editor__time">{localDateTime(selected.updated_at)}</p>
            </section>
          ) : (
            twoColumns && <p className="notes-editor notes-editor--empty">新建一条笔记开始记录吧</p>
          ))}
      </div>
    </div>
  );
}

interface NoteListProps {
  notes: readonly Note[];
  loaded: boolean;
  selectedId: string | null;
  onSelect: (id: string) => void;
  onCreate: () => void;
}

function NoteList({ notes, loaded, selectedId, onSelect, onCreate }: NoteListProps) {
  if (!loaded) return <p className="notes-list notes-list--message">加载中…</p>;
  if (notes.length === 0) {
    return (
      <div className="notes-list notes-list--empty">
        <p className="notes-list__empty-title">还没有笔记</p>
        <p className="notes-list__hint">记下想法、待办或灵感，多端自动同步。</p>
        <button
          type="button"
          className="ui-button ui-button--primary notes-button"
          onClick={onCreate}
        >
          <PlusIcon />
          {' 新建笔记'}
        </button>
      </div>
    );
  }
  return (
    <ul className="notes-list" aria-label="笔记列表">
      {notes.map((note) => (
        <li key={note.id}>
          <button
            type="button"
            className={`notes-row${note.id === selectedId ? ' notes-row--on' : ''}`}
            aria-current={note.id === selectedId ? 'true' : undefined}
            onClick={() => onSelect(note.id)}
          >
            <span className="notes-row__title">
              {note.pinned && (
                <span className="notes-row__pin" role="img" aria-label="已置顶">
                  <PinIcon />
                </span>
              )}
              {note.title || UNTITLED}
            </span>
            <span className="notes-row__body">{note.content.trim() || '暂无内容'}</span>
          </button>
        </li>
      ))}
    </ul>
  );
}
