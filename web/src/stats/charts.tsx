// The page's charts, drawn as SVG: heat maps of weeks × days and paired bar charts. Every square
// and bar pair is reachable by keyboard (one tab stop per chart, arrow keys move inside it) and
// names itself by its tooltip text; the tooltip shows on focus and on hover alike.
import { useRef, useState, type KeyboardEvent } from 'react';
import type { HeatSquare } from '../core';

const CELL = 11;
const STEP = 14;
const BAR_HEIGHT = 96;
/** A bar with anything in it is never thinner than this, so a 1 beside a 300 still shows. */
const MIN_BAR = 2;

interface Tip {
  index: number;
  /** Where the tooltip points, as fractions of the chart's width and height. */
  x: number;
  y: number;
}

/**
 * One tab stop per chart: the item last focused (at first `initial`) takes Tab; the arrow keys
 * move by `across` items left and right and by one item up and down.
 */
function useRovingItems(count: number, initial: number, across: number) {
  const [current, setCurrent] = useState(initial);
  const [tip, setTip] = useState<Tip | null>(null);
  const root = useRef<SVGSVGElement>(null);

  const moveTo = (index: number) => {
    const next = Math.min(count - 1, Math.max(0, index));
    setCurrent(next);
    root.current?.querySelector<SVGElement>(`[data-index="${next}"]`)?.focus();
  };
  const onKeyDown = (event: KeyboardEvent) => {
    const by: Record<string, number> = {
      ArrowLeft: -across,
      ArrowRight: across,
      ArrowUp: -1,
      ArrowDown: 1,
    };
    const step = by[event.key];
    if (step === undefined) return;
    event.preventDefault();
    moveTo(current + step);
  };
  const itemProps = (index: number, x: number, y: number) => ({
    'data-index': index,
    tabIndex: index === current ? 0 : -1,
    onFocus: () => {
      setCurrent(index);
      setTip({ index, x, y });
    },
    onBlur: () => setTip(null),
    onMouseEnter: () => setTip({ index, x, y }),
    onMouseLeave: () => setTip(null),
  });
  return { root, tip, onKeyDown, itemProps };
}

function Tooltip({ tip, text }: { tip: Tip | null; text: string | undefined }) {
  if (!tip || text === undefined) return null;
  return (
    <div
      className="stats-tooltip"
      role="tooltip"
      style={{ left: `${tip.x * 100}%`, top: `${tip.y * 100}%` }}
    >
      {text}
    </div>
  );
}

export function HeatMap({
  label,
  squares,
  today,
}: {
  label: string;
  /** Whole weeks, Monday first, column by column. */
  squares: readonly HeatSquare[];
  today: string;
}) {
  const weeks = Math.ceil(squares.length / 7);
  const width = weeks * STEP - (STEP - CELL);
  const height = 7 * STEP - (STEP - CELL);
  const todayIndex = Math.max(
    0,
    squares.findIndex((s) => s.date === today),
  );
  const { root, tip, onKeyDown, itemProps } = useRovingItems(squares.length, todayIndex, 7);
  return (
    <div className="stats-chart">
      <svg
        ref={root}
        className="stats-heat"
        role="group"
        aria-label={label}
        viewBox={`0 0 ${width} ${height}`}
        width={width}
        height={height}
        onKeyDown={onKeyDown}
      >
        {squares.map((s, i) => {
          const x = Math.floor(i / 7) * STEP;
          const y = (i % 7) * STEP;
          return (
            <rect
              key={s.date}
              role="img"
              aria-label={s.tip}
              className={`stats-square stats-level-${s.level}${s.date === today ? ' stats-square--today' : ''}`}
              data-date={s.date}
              data-level={s.level}
              data-count={s.count}
              x={x}
              y={y}
              width={CELL}
              height={CELL}
              rx={2}
              {...itemProps(i, (x + CELL / 2) / width, y / height)}
            />
          );
        })}
      </svg>
      <Tooltip tip={tip} text={tip ? squares[tip.index]?.tip : undefined} />
    </div>
  );
}

export function HeatLegend() {
  return (
    <div className="stats-legend" aria-hidden="true">
      <span>少</span>
      {[0, 1, 2, 3, 4].map((level) => (
        <span key={level} className={`stats-legend__square stats-level-${level}`} />
      ))}
      <span>多</span>
    </div>
  );
}

export interface BarPair {
  key: string;
  /** Drawn in the brand colour. */
  brand: number;
  /** Drawn in grey. */
  grey: number;
  tip: string;
}

/** The height in the chart of `value` against `scale`: at most the full height, and a bar with
 * anything in it at least MIN_BAR. */
function barHeight(value: number, scale: number): number {
  if (value <= 0) return 0;
  return Math.max(MIN_BAR, Math.min(1, value / scale) * BAR_HEIGHT);
}

export function PairedBars({
  label,
  pairs,
  scale,
  firstLabel,
  lastLabel,
  greyFirst,
}: {
  label: string;
  pairs: readonly BarPair[];
  scale: number;
  firstLabel: string;
  lastLabel: string;
  /** The grey bar stands left of the brand one. */
  greyFirst: boolean;
}) {
  const slot = pairs.length > 20 ? 12 : 24;
  const bar = Math.floor((slot - 2) / 2);
  const width = pairs.length * slot;
  const { root, tip, onKeyDown, itemProps } = useRovingItems(pairs.length, pairs.length - 1, 1);
  return (
    <div className="stats-chart">
      <svg
        ref={root}
        className="stats-bars"
        role="group"
        aria-label={label}
        viewBox={`0 0 ${width} ${BAR_HEIGHT}`}
        width="100%"
        height={BAR_HEIGHT}
        preserveAspectRatio="none"
        onKeyDown={onKeyDown}
      >
        {pairs.map((p, i) => {
          const x = i * slot + 1;
          const grey = barHeight(p.grey, scale);
          const brand = barHeight(p.brand, scale);
          const greyX = greyFirst ? x : x + bar;
          const brandX = greyFirst ? x + bar : x;
          return (
            <g
              key={p.key}
              role="img"
              aria-label={p.tip}
              className="stats-pair"
              {...itemProps(i, (i * slot + slot / 2) / width, 0)}
            >
              <rect
                className="stats-pair__hit"
                x={i * slot}
                y={0}
                width={slot}
                height={BAR_HEIGHT}
              />
              <rect
                className="stats-bar stats-bar--grey"
                data-value={p.grey}
                x={greyX}
                y={BAR_HEIGHT - grey}
                width={bar}
                height={grey}
              />
              <rect
                className="stats-bar stats-bar--brand"
                data-value={p.brand}
                x={brandX}
                y={BAR_HEIGHT - brand}
                width={bar}
                height={brand}
              />
            </g>
          );
        })}
      </svg>
      <Tooltip tip={tip} text={tip ? pairs[tip.index]?.tip : undefined} />
      <div className="stats-axis" aria-hidden="true">
        <span>{firstLabel}</span>
        <span>{lastLabel}</span>
      </div>
    </div>
  );
}
