// One task of the agenda. A tap opens the day's tasks; a swipe to the left completes the task (or
// opens it again), one to the right deletes it, with no confirmation.
import type { Task } from '../store';
import { useTaskStore } from '../tasks/taskStore';
import { actionOpacity, type SwipeAction } from './gestures';
import { useRowSwipe } from './useGestures';

const PRIORITY_NAMES = { high: '高优先级', medium: '中优先级', low: '低优先级' } as const;

export interface TaskRowProps {
  task: Task;
  /** "{rule text} · {state}" of a recurring task, else empty. */
  badge: string;
  onOpen: () => void;
}

/** Failures of a swipe's write are not reported here: the store keeps its change either way. */
function act(task: Task, action: SwipeAction): void {
  const store = useTaskStore.getState();
  const written =
    action === 'complete' ? store.completeMany([task], !task.completed) : store.deleteMany([task]);
  written.catch(() => undefined);
}

export function TaskRow({ task, badge, onOpen }: TaskRowProps) {
  const swipe = useRowSwipe((action) => act(task, action));
  const shade = actionOpacity(swipe.offset);
  return (
    <li
      className={`day-task${task.completed ? ' day-task--done' : ''}`}
      data-task-id={task.id}
      {...swipe.handlers}
    >
      <span
        className="day-task__action day-task__action--delete"
        style={{ opacity: shade.remove }}
        aria-hidden="true"
      >
        删除
      </span>
      <span
        className="day-task__action day-task__action--complete"
        style={{ opacity: shade.complete }}
        aria-hidden="true"
      >
        完成
      </span>
      <button
        type="button"
        className={`day-task__row${swipe.dragging ? ' day-task__row--dragging' : ''}`}
        style={swipe.offset !== 0 ? { transform: `translateX(${swipe.offset}px)` } : undefined}
        onClick={() => {
          if (swipe.takeTap()) onOpen();
        }}
      >
        <span
          className={`day-task__check${task.completed ? ' day-task__check--on' : ''}`}
          role="img"
          aria-label={task.completed ? '已完成' : '未完成'}
        >
          {task.completed ? '✓' : ''}
        </span>
        {task.priority && (
          <span
            className={`day-task__dot day-task__dot--${task.priority}`}
            role="img"
            aria-label={PRIORITY_NAMES[task.priority]}
          />
        )}
        {task.time && <span className="day-task__time">{task.time}</span>}
        <span className="day-task__content">{task.content}</span>
        {badge && <span className="day-task__badge">{badge}</span>}
      </button>
    </li>
  );
}
