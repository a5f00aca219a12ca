// The arithmetic of the day panel's touch gestures: the swipe on a task row and the pull that
// refreshes the agenda. The components only feed finger positions in and draw what comes out.

/** Swipe on a task row. */
export const SWIPE = {
  /** The finger must move this far in some direction before the gesture picks its axis. */
  axisLock: 8,
  /** Beyond this the gesture is a swipe, and the tap that ends it opens nothing. */
  tapSuppression: 10,
  /** The row moves this share of the finger's distance… */
  follow: 0.75,
  /** …and never further than this either way. */
  cap: 120,
  /** A release with the row at least this far out takes the action. */
  threshold: 88,
  /** An uncovered action area never shows fainter than this. */
  minVisibility: 0.35,
  vibrateMs: 10,
  springBackMs: 250,
} as const;

/** Pull to refresh at the top of the agenda. */
export const PULL = {
  follow: 0.5,
  cap: 100,
  threshold: 64,
  /** Where the content waits while the refresh runs. */
  hold: 40,
  /** The indicator never shows fainter than this while the finger pulls. */
  minStrength: 0.25,
} as const;

export type Axis = 'none' | 'horizontal' | 'vertical';

/** The axis a gesture settles on after moving (dx, dy) from its start; 'none' until it has. */
export function lockAxis(dx: number, dy: number): Axis {
  const ax = Math.abs(dx);
  const ay = Math.abs(dy);
  if (ax < SWIPE.axisLock && ay < SWIPE.axisLock) return 'none';
  return ax > ay ? 'horizontal' : 'vertical';
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** How far the row stands out for a horizontal finger distance (negative: to the left). */
export function rowOffset(dx: number): number {
  return clamp(dx * SWIPE.follow, -SWIPE.cap, SWIPE.cap);
}

export interface SwipeState {
  axis: Axis;
  /** The row's offset in pixels; negative to the left. */
  offset: number;
  /** The finger went far enough that the gesture is no tap. */
  swiped: boolean;
}

export const SWIPE_START: SwipeState = { axis: 'none', offset: 0, swiped: false };

/**
 * The gesture after the finger has moved to (dx, dy) from where it touched down. Once an axis is
 * chosen it stays: a vertical gesture belongs to the list's scrolling and never moves the row.
 */
export function swipeMove(state: SwipeState, dx: number, dy: number): SwipeState {
  const axis = state.axis === 'none' ? lockAxis(dx, dy) : state.axis;
  const swiped =
    state.swiped || Math.abs(dx) > SWIPE.tapSuppression || Math.abs(dy) > SWIPE.tapSuppression;
  return { axis, offset: axis === 'horizontal' ? rowOffset(dx) : 0, swiped };
}

export type SwipeAction = 'complete' | 'delete';

/** What a release does, judged by the row's offset, not by the finger's distance. */
export function swipeAction(offset: number): SwipeAction | null {
  if (offset <= -SWIPE.threshold) return 'complete';
  if (offset >= SWIPE.threshold) return 'delete';
  return null;
}

/**
 * The opacity of the action areas at an offset: "完成" is uncovered by a move to the left,
 * "删除" by one to the right; each fades in with the offset and, once uncovered, shows at least
 * the minimum visibility.
 */
export function actionOpacity(offset: number): { complete: number; remove: number } {
  const shown = (distance: number) =>
    distance <= 0 ? 0 : clamp(distance / SWIPE.threshold, SWIPE.minVisibility, 1);
  return { complete: shown(-offset), remove: shown(offset) };
}

/** How far the content follows a finger pulled dy pixels down (nothing for a push up). */
export function pullDistance(dy: number): number {
  return clamp(dy * PULL.follow, 0, PULL.cap);
}

/** The refresh indicator's strength while pulling: distance over the threshold, at least the
 * minimum once the content has moved, and full from the threshold on. */
export function pullStrength(distance: number): number {
  if (distance <= 0) return 0;
  return clamp(distance / PULL.threshold, PULL.minStrength, 1);
}

/** A release at this distance starts a refresh. */
export function pullRefreshes(distance: number): boolean {
  return distance >= PULL.threshold;
}
