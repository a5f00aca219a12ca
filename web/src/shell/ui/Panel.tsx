import { useId, type ReactNode, type RefObject } from 'react';
import { CloseIcon } from './icons';
import { Modal } from './Modal';
import { useLayout } from './useLayout';

export type PanelSize = 'sm' | 'md' | 'lg';

export interface PanelProps {
  title: ReactNode;
  onClose: () => void;
  children: ReactNode;
  /** Stays in view under the scrolling content, typically the dialog's buttons. */
  footer?: ReactNode;
  /** Width of the centred dialog; the bottom sheet always spans the window. Default "md". */
  size?: PanelSize;
  /** Receives focus on open instead of the panel itself. */
  initialFocus?: RefObject<HTMLElement | null>;
  className?: string;
  /** While false, Escape, the backdrop and the close button do nothing (the button is hidden). */
  dismissible?: boolean;
}

/**
 * A modal panel: a centred dialog in the wide layout, a bottom sheet in the narrow one. The
 * backdrop, Escape and the close button all call onClose.
 */
export function Panel({
  title,
  onClose,
  children,
  footer,
  size = 'md',
  initialFocus,
  className,
  dismissible = true,
}: PanelProps) {
  const titleId = useId();
  const layout = useLayout();
  return (
    <Modal
      labelledBy={titleId}
      placement={layout === 'narrow' ? 'sheet' : 'center'}
      onDismiss={onClose}
      dismissible={dismissible}
      initialFocus={initialFocus}
      className={`ui-panel ui-panel--${size}${className ? ` ${className}` : ''}`}
    >
      <header className="ui-panel__header">
        <h2 id={titleId} className="ui-panel__title">
          {title}
        </h2>
        {dismissible && (
          <button type="button" className="ui-icon-button" aria-label="关闭" onClick={onClose}>
            <CloseIcon />
          </button>
        )}
      </header>
      <div className="ui-panel__body">{children}</div>
      {footer !== undefined && <footer className="ui-panel__footer">{footer}</footer>}
    </Modal>
  );
}
