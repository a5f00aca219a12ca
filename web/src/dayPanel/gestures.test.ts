// The gesture arithmetic: where the axis locks, how far a row and a pull follow the finger, and
// what a release does.
import { describe, expect, it } from 'vitest';
import {
  actionOpacity,
  lockAxis,
  pullDistance,
  pullRefreshes,
  pullStrength,
  rowOffset,
  SWIPE_START,
  swipeAction,
  swipeMove,
  type SwipeState,
} from './gestures';

/** The state after the finger passed through each point, as the row's touch moves feed it. */
function drag(points: readonly [number, number][]): SwipeState {
  return points.reduce((state, [dx, dy]) => swipeMove(state, dx, dy), SWIPE_START);
}

describe('lockAxis', () => {
  it.each([
    [7, 7, 'none'],
    [-7, 0, 'none'],
    [8, 0, 'horizontal'],
    [-8, 3, 'horizontal'],
    [3, 9, 'vertical'],
    [0, -8, 'vertical'],
    // A diagonal is left to scrolling.
    [9, 9, 'vertical'],
  ] as const)('(%i, %i) → %s', (dx, dy, want) => {
    expect(lockAxis(dx, dy)).toBe(want);
  });
});

describe('swipeMove', () => {
  it('a drag 9 px down and 3 sideways scrolls, and the row stays put however far it goes', () => {
    const state = drag([
      [1, 4],
      [3, 9],
      [60, 12],
      [-200, 20],
    ]);
    expect(state.axis).toBe('vertical');
    expect(state.offset).toBe(0);
  });

  it('the row follows three quarters of the finger once the move is horizontal', () => {
    expect(drag([[-4, 1]]).offset).toBe(0);
    expect(drag([[-40, 2]])).toEqual({ axis: 'horizontal', offset: -30, swiped: true });
    // The axis stays horizontal even when the finger later drifts mostly downwards.
    expect(
      drag([
        [20, 0],
        [24, 80],
      ]).offset,
    ).toBe(18);
  });

  it.each([
    [[[9, 0]], false],
    [[[10, 0]], false],
    [[[11, 0]], true],
    [[[0, 11]], true],
    // Once a swipe, always a swipe: coming back to the start does not make a tap.
    [
      [
        [30, 0],
        [0, 0],
      ],
      true,
    ],
  ] as const)('finger path %j is a swipe: %s', (points, want) => {
    expect(drag(points as unknown as [number, number][]).swiped).toBe(want);
  });
});

describe('rowOffset', () => {
  it.each([
    [100, 75],
    [-100, -75],
    [160, 120],
    [-400, -120],
    [0, 0],
  ])('finger %i → row %i', (dx, want) => {
    expect(rowOffset(dx)).toBe(want);
  });
});

describe('swipeAction', () => {
  it.each([
    [-80, null],
    [-87.9, null],
    [-88, 'complete'],
    [-90, 'complete'],
    [80, null],
    [88, 'delete'],
    [120, 'delete'],
    [0, null],
  ] as const)('released at offset %d → %s', (offset, want) => {
    expect(swipeAction(offset)).toBe(want);
  });

  it('judges the row, not the finger: a finger 110 px out leaves the row short of the line', () => {
    // 110 × 0.75 = 82.5.
    expect(swipeAction(drag([[-110, 0]]).offset)).toBeNull();
    expect(swipeAction(drag([[-118, 0]]).offset)).toBe('complete');
  });
});

describe('actionOpacity', () => {
  it.each([
    [0, 0, 0],
    [-1, 0.35, 0],
    [-44, 0.5, 0],
    [-88, 1, 0],
    [-120, 1, 0],
    [10, 0, 0.35],
    [66, 0, 0.75],
  ])('offset %i → complete %d, delete %d', (offset, complete, remove) => {
    expect(actionOpacity(offset)).toEqual({ complete, remove });
  });
});

describe('pull', () => {
  it.each([
    [-30, 0],
    [0, 0],
    [60, 30],
    [128, 64],
    [300, 100],
  ])('finger %i px down → content %i px', (dy, want) => {
    expect(pullDistance(dy)).toBe(want);
  });

  it.each([
    [0, 0],
    [4, 0.25],
    [32, 0.5],
    [64, 1],
    [100, 1],
  ])('indicator strength at %i px is %d', (distance, want) => {
    expect(pullStrength(distance)).toBe(want);
  });

  it('a release at 60 px springs back; 64 px and more refresh', () => {
    expect(pullRefreshes(60)).toBe(false);
    expect(pullRefreshes(63.5)).toBe(false);
    expect(pullRefreshes(64)).toBe(true);
    expect(pullRefreshes(pullDistance(120))).toBe(false);
    expect(pullRefreshes(pullDistance(130))).toBe(true);
  });
});
