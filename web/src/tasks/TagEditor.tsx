// The tags of one task (or of the tasks about to be added): chips with a remove button, and an
// input that adds on Enter and suggests tags already used anywhere in the store.
import { useEffect, useId, useMemo, useRef, useState } from 'react';
import { normalizeTags } from '../core';
import { useTaskStore } from './taskStore';

export const MAX_TAGS = 5;
/** The field takes a little more while typing; the tag keeps its first 10 characters. */
const TYPING_LENGTH = 20;
const MAX_SUGGESTIONS = 8;
/** Long enough for a press on a suggestion to land before the list hides. */
const HIDE_DELAY_MS = 150;

/** The typed text as a tag: one leading "#" stripped, then the tag rule of every task. */
function cleanTag(text: string): string {
  return normalizeTags([text.replace(/^#/, '')])[0] ?? '';
}

export interface TagEditorProps {
  tags: readonly string[];
  onChange: (tags: string[]) => void;
}

export function TagEditor({ tags, onChange }: TagEditorProps) {
  const [text, setText] = useState('');
  const [focused, setFocused] = useState(false);
  const [notice, setNotice] = useState('');
  const tasksByDate = useTaskStore((s) => s.tasksByDate);
  const hideTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const listId = useId();

  useEffect(() => () => clearTimeout(hideTimer.current), []);

  const knownTags = useMemo(() => {
    const all = new Set<string>();
    for (const list of Object.values(tasksByDate)) {
      for (const task of list) for (const tag of task.tags) all.add(tag);
    }
    return all;
  }, [tasksByDate]);

  const typed = cleanTag(text);
  const suggestions = focused
    ? [...new Set([...knownTags, ...tags])]
        .filter((tag) => tag.includes(typed) && !tags.includes(tag))
        .slice(0, MAX_SUGGESTIONS)
    : [];

  const add = (raw: string) => {
    const tag = cleanTag(raw);
    if (tag === '') return;
    if (tags.includes(tag)) {
      setText('');
      return;
    }
    if (tags.length >= MAX_TAGS) {
      setNotice(`每条任务最多 ${MAX_TAGS} 个标签`);
      return;
    }
    setNotice('');
    setText('');
    onChange([...tags, tag]);
  };

  return (
    <div className="task-tags">
      <div className="task-tags__chips">
        {tags.map((tag) => (
          <span key={tag} className="task-tag">
            #{tag}
            <button
              type="button"
              className="task-tag__remove"
              aria-label={`移除标签：${tag}`}
              onClick={() => {
                setNotice('');
                onChange(tags.filter((t) => t !== tag));
              }}
            >
              ×
            </button>
          </span>
        ))}
        <input
          className="task-input task-tags__input"
          placeholder="#标签"
          aria-label="添加标签（回车确认）"
          maxLength={TYPING_LENGTH}
          value={text}
          role="combobox"
          aria-expanded={suggestions.length > 0}
          aria-controls={listId}
          aria-autocomplete="list"
          onChange={(e) => setText(e.target.value)}
          onFocus={() => {
            clearTimeout(hideTimer.current);
            setFocused(true);
          }}
          onBlur={() => {
            hideTimer.current = setTimeout(() => setFocused(false), HIDE_DELAY_MS);
          }}
          onKeyDown={(e) => {
            if (e.nativeEvent.isComposing) return;
            if (e.key === 'Enter') {
              e.preventDefault();
              add(text);
            } else if (e.key === 'Escape' && suggestions.length > 0) {
              // Closes the list only, not the dialog around it.
              e.preventDefault();
              setFocused(false);
            }
          }}
        />
      </div>
      {suggestions.length > 0 && (
        <ul id={listId} className="task-tags__suggestions" role="listbox" aria-label="标签建议">
          {suggestions.map((tag) => (
            <li key={tag} role="option" aria-selected="false">
              <button
                type="button"
                // Pressing keeps the focus in the input, so the list stays until the tag is in.
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => add(tag)}
              >
                #{tag}
              </button>
            </li>
          ))}
        </ul>
      )}
      {notice && (
        <p className="task-tags__notice" role="status">
          {notice}
        </p>
      )}
    </div>
  );
}
