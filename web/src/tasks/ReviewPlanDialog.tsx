// "复习计划": six low-priority tasks for one study item, spaced 1, 2, 4, 7, 15 and 30 days after
// the first study date. The fields live only while the dialog is open.
import { useRef, useState } from 'react';
import { reviewPlan, toDateKey, type ReviewStep } from '../core';
import { Panel, useConfirm } from '../shell/ui';
import { serviceErrorText } from '../sync/serviceClient';
import { useTaskStore } from './taskStore';
import './dayTaskDialog.css';

export const REVIEW_NAME_LENGTH = 50;

/** Stands in for a blank name so the dates can be shown before anything is typed. */
const PREVIEW_NAME = '·';

export interface ReviewPlanDialogProps {
  onClose: () => void;
  /** Today's date key unless given. */
  today?: string;
}

export function ReviewPlanDialog({ onClose, today: fixedToday }: ReviewPlanDialogProps) {
  const today = fixedToday ?? toDateKey(new Date());
  const [name, setName] = useState('');
  const [firstDate, setFirstDate] = useState(today);
  const [error, setError] = useState('');
  const running = useRef(false);

  const blank = name.trim() === '';
  const steps: ReviewStep[] = reviewPlan(blank ? PREVIEW_NAME : name, firstDate, today) ?? [];

  const generate = async () => {
    if (blank || running.current || steps.length === 0) return;
    const trimmed = name.trim();
    const first = steps[0]!;
    const last = steps[steps.length - 1]!;
    running.current = true;
    setError('');
    try {
      const confirmed = await useConfirm.getState().confirm({
        title: '确认生成复习计划',
        message: `将为「${trimmed}」创建 6 条任务（${first.date} 起，最晚 ${last.date}）。确定创建？`,
        confirmText: '创建',
        action: async () => {
          const { createTask } = useTaskStore.getState();
          for (const step of steps) await createTask(step.date, step.content, { priority: 'low' });
        },
      });
      if (confirmed) onClose();
    } catch (e) {
      setError(serviceErrorText(e));
    } finally {
      running.current = false;
    }
  };

  return (
    <Panel
      title="复习计划"
      onClose={onClose}
      size="sm"
      footer={
        <button
          type="button"
          className="ui-button ui-button--primary"
          disabled={blank}
          onClick={() => void generate()}
        >
          生成 6 条复习任务
        </button>
      }
    >
      <p className="task-note">
        按遗忘曲线在 1/2/4/7/15/30 天后各安排一轮复习，共生成 6 条低优先级任务，多端同步可见。
      </p>
      <label className="task-field">
        知识点名称
        <input
          className="task-input"
          maxLength={REVIEW_NAME_LENGTH}
          placeholder="如：考研英语单词 · List 1"
          value={name}
          onChange={(e) => setName(e.target.value)}
        />
      </label>
      <label className="task-field">
        首次学习日期
        <input
          type="date"
          className="task-input"
          value={firstDate}
          onChange={(e) => setFirstDate(e.target.value)}
        />
      </label>
      <div className="task-field">
        将创建的任务
        <ul className="review-steps" aria-label="将创建的任务">
          {steps.map((s) => (
            <li key={s.step}>
              <span>
                第 {s.step} 轮<small>（+{s.offset} 天）</small>
              </span>
              <span>{s.date}</span>
            </li>
          ))}
        </ul>
      </div>
      {error && (
        <p className="task-error" role="alert">
          {error}
        </p>
      )}
      <p className="task-note">
        任务内容带「【复习·」前缀，可在全局搜索中一次搜出整组，便于手动清理。
      </p>
    </Panel>
  );
}
