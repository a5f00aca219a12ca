import { useId, useRef, type ReactNode } from 'react';
import { Modal } from './Modal';

export interface ConfirmDialogProps {
  title?: string;
  message: ReactNode;
  /** Default "确认". */
  confirmText?: string;
  /** Default "取消". */
  cancelText?: string;
  /** Red confirm button, for actions that delete or discard. */
  destructive?: boolean;
  /** Leaves only the confirm button. Escape and the backdrop still cancel. */
  hideCancel?: boolean;
  /** While true both buttons are disabled, the confirm button reads "处理中…", nothing cancels. */
  busy?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

/** The one confirmation dialog of the interface, centred in every layout. */
export function ConfirmDialog({
  title,
  message,
  confirmText = '确认',
  cancelText = '取消',
  destructive = false,
  hideCancel = false,
  busy = false,
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  const id = useId();
  const titleId = `${id}-title`;
  const messageId = `${id}-message`;
  const cancelRef = useRef<HTMLButtonElement>(null);
  const confirmRef = useRef<HTMLButtonElement>(null);
  // Enter on the focused button must not start a destructive action by accident.
  const initialFocus = destructive && !hideCancel ? cancelRef : confirmRef;

  return (
    <Modal
      role="alertdialog"
      labelledBy={title ? titleId : messageId}
      describedBy={title ? messageId : undefined}
      placement="center"
      onDismiss={onCancel}
      dismissible={!busy}
      initialFocus={initialFocus}
      className="ui-confirm"
    >
      {title && (
        <h2 id={titleId} className="ui-confirm__title">
          {title}
        </h2>
      )}
      <div id={messageId} className="ui-confirm__message">
        {message}
      </div>
      <div className="ui-confirm__buttons">
        {!hideCancel && (
          <button
            ref={cancelRef}
            type="button"
            className="ui-button"
            disabled={busy}
            onClick={onCancel}
          >
            {cancelText}
          </button>
        )}
        <button
          ref={confirmRef}
          type="button"
          className={`ui-button ${destructive ? 'ui-button--danger' : 'ui-button--primary'}`}
          disabled={busy}
          onClick={onConfirm}
        >
          {busy ? '处理中…' : confirmText}
        </button>
      </div>
    </Modal>
  );
}
