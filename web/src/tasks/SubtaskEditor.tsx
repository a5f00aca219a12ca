// The subtasks of the task being edited: check, remove, and add with Enter.
import { useState } from 'react';
import type { Subtask } from '../store';

export const MAX_SUBTASK_LENGTH = 200;

export interface SubtaskEditorProps {
  subtasks: readonly Subtask[];
  onChange: (subtasks: Subtask[]) => void;
}

export function SubtaskEditor({ subtasks, onChange }: SubtaskEditorProps) {
  const [text, setText] = useState('');
  const done = subtasks.filter((s) => s.done).length;

  const add = () => {
    const trimmed = Array.from(text.trim()).slice(0, MAX_SUBTASK_LENGTH).join('');
    if (trimmed === '') return;
    onChange([...subtasks, { text: trimmed, done: false }]);
    setText('');
  };

  return (
    <div className="task-subtasks">
      <div className="task-subtasks__caption">
        子任务
        {subtasks.length > 0 && (
          <span className="task-subtasks__count">
            {done}/{subtasks.length}
          </span>
        )}
      </div>
      {subtasks.map((subtask, index) => (
        // Subtasks have no ids and may repeat a text; their place is their identity here.
        <div key={index} className="task-subtask">
          <input
            type="checkbox"
            checked={subtask.done}
            aria-label={`${subtask.done ? '取消完成子任务' : '完成子任务'}：${subtask.text}`}
            onChange={() =>
              onChange(subtasks.map((s, i) => (i === index ? { ...s, done: !s.done } : s)))
            }
          />
          <span className={subtask.done ? 'task-subtask__text task-done' : 'task-subtask__text'}>
            {subtask.text}
          </span>
          <button
            type="button"
            className="task-subtask__remove"
            aria-label={`删除子任务：${subtask.text}`}
            onClick={() => onChange(subtasks.filter((_, i) => i !== index))}
          >
            ×
          </button>
        </div>
      ))}
      <input
        className="task-input"
        placeholder="输入子任务，回车添加"
        aria-label="添加子任务"
        maxLength={MAX_SUBTASK_LENGTH}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
            e.preventDefault();
            add();
          }
        }}
      />
    </div>
  );
}
