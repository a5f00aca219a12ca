import { useId, useRef, type PointerEvent, type ReactNode, type RefObject } from 'react';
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
  /** Controls in the header, before the close button (centred dialog and sheet alike). */
  actions?: ReactNode;
  /** The bottom sheet closes when its header is dragged down further than this many pixels. */
  dragCloseDistance?: number;
}

/**
 * Dragging the sheet's header down moves the whole sheet with the pointer; let go further than
 * `distance` pixels down, it closes, otherwise it springs back. No handlers without a distance.
 */
function useDragToClose(distance: number | undefined, onClose: () => void) {
  const drag = useRef<{ start: number | null; moved: number }>({ start: null, moved: 0 });
  if (distance === undefined) return {};
  const sheetOf = (e: PointerEvent) => e.currentTarget.parentElement;
  const reset = (e: PointerEvent) => {
    drag.current = { start: null, moved: 0 };
    const sheet = sheetOf(e);
    if (sheet) sheet.style.transform = '';
  };
  return {
    onPointerDown: (e: PointerEvent) => {
      // Buttons in the header keep their own clicks.
      if ((e.target as HTMLElement).closest('button, input')) return;
      drag.current = { start: e.clientY, moved: 0 };
      e.currentTarget.setPointerCapture?.(e.pointerId);
    },
    onPointerMove: (e: PointerEvent) => {
      const { start } = drag.current;
      if (start === null) return;
      const moved = Math.max(0, e.clientY - start);
      drag.current.moved = moved;
      const sheet = sheetOf(e);
      if (sheet) sheet.style.transform = `translateY(${moved}px)`;
    },
    onPointerUp: (e: PointerEvent) => {
      const far = drag.current.start !== null && drag.current.moved > distance;
      reset(e);
      if (far) onClose();
    },
    onPointerCancel: reset,
  };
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
  actions,
  dragCloseDistance,
}: PanelProps) {
  const titleId = useId();
  const layout = useLayout();
  const sheet = layout === 'narrow';
  const dragging = sheet && dragCloseDistance !== undefined;
  const drag = useDragToClose(dragging ? dragCloseDistance : undefined, onClose);
  return (
    <Modal
      labelledBy={titleId}
      placement={sheet ? 'sheet' : 'center'}
      onDismiss={onClose}
      dismissible={dismissible}
      initialFocus={initialFocus}
      className={`ui-panel ui-panel--${size}${className ? ` ${className}` : ''}`}
    >
      <header className={`ui-panel__header${dragging ? ' ui-panel__header--drag' : ''}`} {...drag}>
        <h2 id={titleId} className="ui-panel__title">
          {title}
        </h2>
        {actions}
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
