// The modal layer under every panel and confirmation: a dimmed, blurred backdrop over the page,
// keyboard focus kept inside while open, Escape and a backdrop click to dismiss. Modals stack
// (a confirmation over a panel); only the topmost one answers the keyboard.
import {
  createContext,
  useContext,
  useEffect,
  useEffectEvent,
  useRef,
  type MouseEvent,
  type ReactNode,
  type RefObject,
} from 'react';
import { createPortal } from 'react-dom';
import './ui.css';

export type ModalPlacement = 'center' | 'sheet';

export interface ModalProps {
  /** Id of the element naming the dialog. */
  labelledBy: string;
  describedBy?: string;
  role?: 'dialog' | 'alertdialog';
  placement: ModalPlacement;
  /** Called for Escape and for a click on the backdrop. */
  onDismiss: () => void;
  /** While false, Escape and the backdrop do nothing (for example while an action runs). */
  dismissible?: boolean;
  /** Receives focus on open; the dialog itself when absent. */
  initialFocus?: RefObject<HTMLElement | null>;
  className?: string;
  children: ReactNode;
}

// Open modals, bottom first. A modal rendered inside another one is nested one level deeper
// and always sits above it, even though React runs the inner effect first.
const openModals: { token: object; depth: number }[] = [];
const ModalDepth = createContext(0);
let bodyOverflow = '';

function isTopmost(token: object): boolean {
  return openModals[openModals.length - 1]?.token === token;
}

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), ' +
  'select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** Tab and Shift+Tab wrap around inside the dialog instead of leaving it. */
function keepTabInside(event: KeyboardEvent, dialog: HTMLElement) {
  const focusable = Array.from(dialog.querySelectorAll<HTMLElement>(FOCUSABLE));
  const first = focusable[0];
  const last = focusable[focusable.length - 1];
  if (!first || !last) {
    event.preventDefault();
    dialog.focus();
    return;
  }
  const active = document.activeElement;
  const inside = active instanceof Node && dialog.contains(active);
  if (event.shiftKey && (active === first || !inside || active === dialog)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (active === last || !inside)) {
    event.preventDefault();
    first.focus();
  }
}

export function Modal({
  labelledBy,
  describedBy,
  role = 'dialog',
  placement,
  onDismiss,
  dismissible = true,
  initialFocus,
  className,
  children,
}: ModalProps) {
  const depth = useContext(ModalDepth) + 1;
  const dialogRef = useRef<HTMLDivElement>(null);
  // Set when a press began inside the dialog: a text selection dragged out onto the backdrop
  // ends in a click on the backdrop, and that must not close the dialog.
  const pressedInside = useRef(false);

  const dismiss = useEffectEvent(() => {
    if (dismissible) onDismiss();
  });
  const focusOnOpen = useEffectEvent(() => {
    (initialFocus?.current ?? dialogRef.current)?.focus();
  });

  useEffect(() => {
    const token = {};
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (openModals.length === 0) {
      bodyOverflow = document.body.style.overflow;
      document.body.style.overflow = 'hidden';
    }
    const above = openModals.findIndex((m) => m.depth > depth);
    openModals.splice(above === -1 ? openModals.length : above, 0, { token, depth });
    if (isTopmost(token)) focusOnOpen();

    const onKeyDown = (event: KeyboardEvent) => {
      if (!isTopmost(token) || event.defaultPrevented) return;
      // Escape while an input method is composing cancels the composition, not the dialog.
      if (event.key === 'Escape' && !event.isComposing) {
        event.preventDefault();
        dismiss();
      } else if (event.key === 'Tab' && dialogRef.current) {
        keepTabInside(event, dialogRef.current);
      }
    };
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('keydown', onKeyDown);
      openModals.splice(
        openModals.findIndex((m) => m.token === token),
        1,
      );
      if (openModals.length === 0) document.body.style.overflow = bodyOverflow;
      if (opener?.isConnected) opener.focus();
    };
  }, [depth]);

  const onBackdropMouseDown = (event: MouseEvent) => {
    pressedInside.current = event.target !== event.currentTarget;
  };
  const onBackdropClick = (event: MouseEvent) => {
    const startedInside = pressedInside.current;
    pressedInside.current = false;
    if (event.target === event.currentTarget && !startedInside && dismissible) onDismiss();
  };

  return createPortal(
    <div
      className={`ui-backdrop ui-backdrop--${placement}`}
      data-placement={placement}
      onMouseDown={onBackdropMouseDown}
      onClick={onBackdropClick}
    >
      <div
        ref={dialogRef}
        role={role}
        aria-modal="true"
        aria-labelledby={labelledBy}
        aria-describedby={describedBy}
        tabIndex={-1}
        className={`ui-modal ui-modal--${placement}${className ? ` ${className}` : ''}`}
      >
        <ModalDepth value={depth}>{children}</ModalDepth>
      </div>
    </div>,
    document.body,
  );
}
