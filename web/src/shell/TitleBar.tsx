// The desktop window's own title bar (the window has no system frame): window buttons, dragging,
// and the pin control that turns the window into a see-through calendar behind other windows.
import { useRef, useState, type MouseEvent } from 'react';
import { useConfirm } from './ui/confirm';
import './titleBar.css';

export interface BtnRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** What the title bar asks of the window; every call may fail. */
export interface WindowControls {
  close(): Promise<unknown>;
  minimise(): Promise<unknown>;
  toggleMaximise(): Promise<unknown>;
  isFullscreen(): Promise<boolean>;
  setFullscreen(on: boolean): Promise<unknown>;
  startDragging(): Promise<unknown>;
  pin(pinned: boolean, btn?: BtnRect): Promise<unknown>;
}

/** Mac arrangement when the platform text (or, without one, the agent text) names a Mac. */
export function isMac(platform: string, userAgent: string): boolean {
  return /mac/i.test(platform || userAgent);
}

/** Marks the one element the pinned window still lets input through to. */
export const PIN_CONTROL_ATTRIBUTE = 'data-pin-control';

interface TitleBarProps {
  controls: WindowControls;
  pinned: boolean;
  onPinnedChange: (pinned: boolean) => void;
  mac: boolean;
}

const ignore = (p: Promise<unknown>) => void p.catch(() => undefined);

export function TitleBar({ controls, pinned, onPinnedChange, mac }: TitleBarProps) {
  const toggling = useRef(false);
  const pinRef = useRef<HTMLButtonElement>(null);
  const press = useRef<{ x: number; y: number } | null>(null);
  const [, rerender] = useState(0);

  const togglePin = async () => {
    if (toggling.current) return;
    toggling.current = true;
    rerender((n) => n + 1);
    const target = !pinned;
    let btn: BtnRect | undefined;
    if (target && pinRef.current) {
      const r = pinRef.current.getBoundingClientRect();
      const ratio = window.devicePixelRatio || 1;
      btn = {
        x: Math.round(r.left * ratio),
        y: Math.round(r.top * ratio),
        width: Math.round(r.width * ratio),
        height: Math.round(r.height * ratio),
      };
    }
    try {
      await controls.pin(target, btn);
      onPinnedChange(target);
    } catch (error) {
      const text = error instanceof Error ? error.message : String(error);
      void useConfirm.getState().confirm({
        title: '操作失败',
        message: `切换桌面钉选失败：${text}`,
        confirmText: '知道了',
        hideCancel: true,
      });
    } finally {
      toggling.current = false;
      rerender((n) => n + 1);
    }
  };

  const fullscreen = async () => {
    const on = await controls.isFullscreen().catch(() => false);
    ignore(controls.setFullscreen(!on));
  };

  const onBarMouseDown = (e: MouseEvent<HTMLDivElement>) => {
    if (pinned || e.button !== 0 || e.target !== e.currentTarget) return;
    press.current = { x: e.clientX, y: e.clientY };
    if (!mac && e.detail === 2) {
      ignore(controls.toggleMaximise());
      return;
    }
    if (e.detail === 1) ignore(controls.startDragging());
  };
  const onBarMouseUp = (e: MouseEvent<HTMLDivElement>) => {
    // A Mac maximises on the release of a double click that has not moved.
    if (!mac || pinned || e.detail !== 2 || e.target !== e.currentTarget) return;
    const p = press.current;
    if (p && p.x === e.clientX && p.y === e.clientY) ignore(controls.toggleMaximise());
  };

  const pin = (
    <button
      ref={pinRef}
      type="button"
      {...{ [PIN_CONTROL_ATTRIBUTE]: '' }}
      className={`title-bar__pin${pinned ? ' title-bar__pin--on' : ''}`}
      title={pinned ? '已钉在桌面（再次点击解除）' : '钉在桌面'}
      aria-label={pinned ? '已钉在桌面（再次点击解除）' : '钉在桌面'}
      aria-pressed={pinned}
      onClick={() => void togglePin()}
    >
      📌
    </button>
  );

  const buttons = mac ? (
    <div className="title-bar__mac-buttons">
      <button
        type="button"
        aria-label="关闭"
        className="title-bar__dot title-bar__dot--close"
        onClick={() => ignore(controls.close())}
      >
        ✕
      </button>
      <button
        type="button"
        aria-label="最小化"
        className="title-bar__dot title-bar__dot--min"
        onClick={() => ignore(controls.minimise())}
      >
        －
      </button>
      <button
        type="button"
        aria-label="全屏"
        className="title-bar__dot title-bar__dot--full"
        onClick={() => void fullscreen()}
      >
        ＋
      </button>
    </div>
  ) : (
    <div className="title-bar__buttons">
      <button type="button" aria-label="最小化" onClick={() => ignore(controls.minimise())}>
        —
      </button>
      <button type="button" aria-label="最大化" onClick={() => ignore(controls.toggleMaximise())}>
        ☐
      </button>
      <button
        type="button"
        aria-label="关闭"
        className="title-bar__close"
        onClick={() => ignore(controls.close())}
      >
        ✕
      </button>
    </div>
  );

  return (
    <div
      className={`title-bar${pinned ? ' title-bar--pinned' : ''}`}
      onMouseDown={onBarMouseDown}
      onMouseUp={onBarMouseUp}
    >
      {mac ? (
        <>
          {buttons}
          {pin}
          <span className="title-bar__fill" />
        </>
      ) : (
        <>
          {pin}
          <span className="title-bar__fill" />
          {buttons}
        </>
      )}
    </div>
  );
}

const BLOCKED_EVENTS = [
  'pointerdown',
  'pointerup',
  'mousedown',
  'mouseup',
  'click',
  'dblclick',
  'contextmenu',
  'wheel',
  'touchstart',
  'touchend',
  'keydown',
] as const;

/**
 * While pinned, swallows every input event before any other handler sees it, unless its target is
 * inside the pin control. Returns the function that stops blocking.
 */
export function blockInputWhilePinned(target: Window = window): () => void {
  const swallow = (e: Event) => {
    const element = e.target instanceof Element ? e.target : null;
    if (element?.closest(`[${PIN_CONTROL_ATTRIBUTE}]`)) return;
    e.preventDefault();
    e.stopPropagation();
    e.stopImmediatePropagation();
  };
  for (const type of BLOCKED_EVENTS)
    target.addEventListener(type, swallow, { capture: true, passive: false });
  return () => {
    for (const type of BLOCKED_EVENTS) target.removeEventListener(type, swallow, { capture: true });
  };
}
