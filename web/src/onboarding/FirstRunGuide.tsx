// The first-run guide: a card of three steps with a dot per step, shown over the page after a
// sign-in until it is skipped or finished on this device.
import { useId, useState, type ReactNode } from 'react';
import { CountdownIcon, Icon, Modal, useLayout } from '../shell/ui';
import { GUIDE_STEPS, useGuide } from './guide';

const TasksIcon = () => (
  <Icon size={40}>
    <rect x="4" y="4" width="16" height="16" rx="3" />
    <path d="M8 10l2 2 4-4M8 16h8" />
  </Icon>
);

const SyncIcon = () => (
  <Icon size={40}>
    <path d="M7 18a4 4 0 0 1-.6-7.96A6 6 0 0 1 18 9a4.5 4.5 0 0 1-.5 9z" />
    <path d="M10 14l2-2 2 2M12 12v5" />
  </Icon>
);

const STEP_ICONS: readonly ReactNode[] = [
  <TasksIcon key="tasks" />,
  <span key="countdown" className="guide__big-icon">
    <CountdownIcon />
  </span>,
  <SyncIcon key="sync" />,
];

export function FirstRunGuide({ onDone }: { onDone: () => void }) {
  const layout = useLayout();
  const [index, setIndex] = useState(0);
  const titleId = useId();
  const textId = useId();
  const step = GUIDE_STEPS[index]!;
  const last = index === GUIDE_STEPS.length - 1;

  return (
    <Modal
      labelledBy={titleId}
      describedBy={textId}
      placement="center"
      onDismiss={() => undefined}
      dismissible={false}
      className="guide"
    >
      <div className="guide__icon">{STEP_ICONS[index]}</div>
      <h2 id={titleId} className="guide__title">
        {step.title}
      </h2>
      <p id={textId} className="guide__text">
        {step.text[layout]}
      </p>
      <div className="guide__dots" aria-hidden="true">
        {GUIDE_STEPS.map((s, i) => (
          <span
            key={s.title}
            className={i === index ? 'guide__dot guide__dot--on' : 'guide__dot'}
          />
        ))}
      </div>
      <div className="guide__controls">
        <button type="button" className="ui-button guide__skip" onClick={onDone}>
          跳过
        </button>
        <span className="guide__spacer" />
        <button
          type="button"
          className="ui-button"
          style={index === 0 ? { visibility: 'hidden' } : undefined}
          onClick={() => setIndex(index - 1)}
        >
          上一步
        </button>
        {last ? (
          <button type="button" className="ui-button ui-button--primary" onClick={onDone}>
            开始使用
          </button>
        ) : (
          <button
            type="button"
            className="ui-button ui-button--primary"
            onClick={() => setIndex(index + 1)}
          >
            下一步
          </button>
        )}
      </div>
    </Modal>
  );
}

/** Over every page while signed in; shows the guide until this device has been through it. */
export function FirstRunGuideHost({ guide = useGuide }: { guide?: typeof useGuide }) {
  const done = guide((s) => s.done);
  return done ? null : <FirstRunGuide onDone={() => guide.getState().finish()} />;
}
