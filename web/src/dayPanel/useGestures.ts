// The day panel's touch gestures as hooks: the swipe of one task row and the pull that refreshes
// the agenda. Both read touch events only, so a mouse never drags a row or the list; the
// arithmetic lives in ./gestures.
import { useCallback, useEffect, useRef, useState, type RefObject, type TouchEvent } from 'react';
import {
  lockAxis,
  pullDistance,
  pullRefreshes,
  PULL,
  SWIPE,
  SWIPE_START,
  swipeAction,
  swipeMove,
  type Axis,
  type SwipeAction,
  type SwipeState,
} from './gestures';

interface Point {
  x: number;
  y: number;
}

function firstTouch(e: TouchEvent): Point | null {
  const touch = e.touches[0];
  return touch ? { x: touch.clientX, y: touch.clientY } : null;
}

/** A short buzz where the device has a motor; browsers that refuse it are left alone. */
export function vibrate(ms: number): void {
  try {
    globalThis.navigator?.vibrate?.(ms);
  } catch {
    // Some browsers throw instead of answering false when vibration is not allowed.
  }
}

export interface RowSwipe {
  offset: number;
  /** The finger is down: the row follows it without the spring-back transition. */
  dragging: boolean;
  handlers: {
    onTouchStart: (e: TouchEvent) => void;
    onTouchMove: (e: TouchEvent) => void;
    onTouchEnd: () => void;
    onTouchCancel: () => void;
  };
  /** Whether a click is a tap: false for the click a browser may send at the end of a swipe. */
  takeTap: () => boolean;
}

/**
 * How long after a swipe's release a click still counts as its end. Browsers send that click at
 * once or not at all; a later click (a mouse, a key) is the user's own.
 */
const SWIPE_CLICK_MS = 600;

export function useRowSwipe(onAction: (action: SwipeAction) => void): RowSwipe {
  const start = useRef<Point | null>(null);
  const gesture = useRef<SwipeState>(SWIPE_START);
  const suppressTapUntil = useRef(0);
  const [offset, setOffset] = useState(0);
  const [dragging, setDragging] = useState(false);

  const finish = (act: boolean) => {
    if (!start.current) return;
    start.current = null;
    const done = gesture.current;
    gesture.current = SWIPE_START;
    suppressTapUntil.current = done.swiped ? Date.now() + SWIPE_CLICK_MS : 0;
    setDragging(false);
    setOffset(0);
    const action = act ? swipeAction(done.offset) : null;
    if (action) {
      vibrate(SWIPE.vibrateMs);
      onAction(action);
    }
  };

  return {
    offset,
    dragging,
    handlers: {
      onTouchStart: (e) => {
        // A second finger ends nothing and starts nothing.
        if (e.touches.length !== 1) return;
        start.current = firstTouch(e);
        gesture.current = SWIPE_START;
        suppressTapUntil.current = 0;
        setDragging(true);
      },
      onTouchMove: (e) => {
        const at = firstTouch(e);
        if (!start.current || !at) return;
        gesture.current = swipeMove(
          gesture.current,
          at.x - start.current.x,
          at.y - start.current.y,
        );
        setOffset(gesture.current.offset);
      },
      onTouchEnd: () => finish(true),
      onTouchCancel: () => finish(false),
    },
    takeTap: () => {
      const tap = Date.now() >= suppressTapUntil.current;
      suppressTapUntil.current = 0;
      return tap;
    },
  };
}

export type PullPhase = 'idle' | 'pulling' | 'refreshing';

export interface PullToRefresh {
  /** How far the content stands down from its place. */
  distance: number;
  phase: PullPhase;
  handlers: {
    onTouchStart: (e: TouchEvent) => void;
    onTouchMove: (e: TouchEvent) => void;
    onTouchEnd: () => void;
    onTouchCancel: () => void;
  };
}

/**
 * Pull to refresh on a scrolling element: a pull starts only while the element is scrolled to the
 * top and its gesture is vertical; a release far enough holds the content while `refresh` runs,
 * and the content springs back however the refresh ends.
 */
export function usePullToRefresh(
  scroller: RefObject<HTMLElement | null>,
  refresh: () => Promise<unknown>,
): PullToRefresh {
  const [distance, setDistance] = useState(0);
  const [phase, setPhase] = useState<PullPhase>('idle');
  const start = useRef<Point | null>(null);
  const axis = useRef<Axis>('none');
  const pulled = useRef(0);
  const running = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const show = (next: number, nextPhase: PullPhase) => {
    pulled.current = next;
    setDistance(next);
    setPhase(nextPhase);
  };

  const end = useCallback(() => {
    if (!start.current) return;
    start.current = null;
    const released = pulled.current;
    if (!pullRefreshes(released)) {
      show(0, 'idle');
      return;
    }
    running.current = true;
    show(PULL.hold, 'refreshing');
    Promise.resolve()
      .then(refresh)
      .catch(() => undefined)
      .finally(() => {
        running.current = false;
        if (mounted.current) show(0, 'idle');
      });
  }, [refresh]);

  return {
    distance,
    phase,
    handlers: {
      onTouchStart: (e) => {
        const at = firstTouch(e);
        const top = (scroller.current?.scrollTop ?? 0) <= 0;
        start.current = running.current || e.touches.length !== 1 || !top ? null : at;
        axis.current = 'none';
      },
      onTouchMove: (e) => {
        const at = firstTouch(e);
        if (!start.current || !at) return;
        const dx = at.x - start.current.x;
        const dy = at.y - start.current.y;
        if (axis.current === 'none') axis.current = lockAxis(dx, dy);
        if (axis.current !== 'vertical') return;
        const next = pullDistance(dy);
        show(next, next > 0 ? 'pulling' : 'idle');
      },
      onTouchEnd: end,
      onTouchCancel: () => {
        if (!start.current) return;
        start.current = null;
        show(0, 'idle');
      },
    },
  };
}
