// The slider captcha that guards sign-in, registration and password reset: the service draws a
// background with a gap and a jigsaw piece; the user drags the piece into the gap, and the
// service checks the offset.
import { useCallback, useEffect, useRef, useState, type PointerEvent } from 'react';
import type { ServiceClient } from './serviceClient';
import './login.css';

interface Challenge {
  id: string;
  bg: string;
  piece: string;
  canvas_w: number;
  canvas_h: number;
  piece_w: number;
  piece_h: number;
  gap_y: number;
}

type CaptchaState = 'loading' | 'idle' | 'verifying' | 'solved' | 'error';

const KNOB = 56;
// The geometry shown until the first challenge arrives.
const DEFAULT_GEOMETRY = { canvas_w: 320, canvas_h: 160, piece_w: 56, piece_h: 44, gap_y: 58 };

function isChallenge(value: unknown): value is Challenge {
  if (typeof value !== 'object' || value === null) return false;
  const c = value as Record<string, unknown>;
  return (
    typeof c['id'] === 'string' &&
    typeof c['bg'] === 'string' &&
    typeof c['piece'] === 'string' &&
    ['canvas_w', 'canvas_h', 'piece_w', 'piece_h', 'gap_y'].every(
      (k) => typeof c[k] === 'number' && Number.isFinite(c[k]),
    ) &&
    (c['canvas_w'] as number) > (c['piece_w'] as number) &&
    (c['canvas_h'] as number) > 0
  );
}

interface SliderCaptchaProps {
  client: ServiceClient;
  /** The solved challenge id, or null whenever there is none (a new challenge, a failure). */
  onSolved: (captchaId: string | null) => void;
}

// Replace the captcha by giving the component a new key.
export function SliderCaptcha({ client, onSolved }: SliderCaptchaProps) {
  const [state, setState] = useState<CaptchaState>('loading');
  const [status, setStatus] = useState('加载中…');
  const [challenge, setChallenge] = useState<Challenge | null>(null);
  const [knob, setKnob] = useState(0);
  const [frameWidth, setFrameWidth] = useState(0);
  const [trackWidth, setTrackWidth] = useState(0);
  const frameRef = useRef<HTMLDivElement>(null);
  const trackRef = useRef<HTMLDivElement>(null);
  const drag = useRef<{ startX: number; startKnob: number } | null>(null);
  const loadSeq = useRef(0);
  const onSolvedRef = useRef(onSolved);
  useEffect(() => {
    onSolvedRef.current = onSolved;
  }, [onSolved]);

  const fetchChallenge = useCallback(
    async (statusAfter?: string) => {
      const seq = ++loadSeq.current;
      try {
        const data = await client.get('/captcha/challenge');
        if (seq !== loadSeq.current) return;
        if (!isChallenge(data)) throw new Error('malformed challenge');
        setChallenge(data);
        setState('idle');
        setStatus(statusAfter ?? '拖动滑块把拼图块对准缺口');
      } catch {
        if (seq !== loadSeq.current) return;
        setState('error');
        setStatus('加载失败，点「换一张」重试');
      }
    },
    [client],
  );

  /** Discards the challenge and asks for a new one; `statusAfter` stays shown once it arrives. */
  const load = (statusAfter?: string) => {
    setState('loading');
    if (!statusAfter) setStatus('加载中…');
    setKnob(0);
    onSolvedRef.current(null);
    void fetchChallenge(statusAfter);
  };

  // A new captcha (the parent changes this component's key) starts in the loading state.
  useEffect(() => {
    onSolvedRef.current(null);
    // The state changes only once the challenge has arrived, after the effect has returned.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void fetchChallenge();
  }, [fetchChallenge]);

  // The piece and the knob are placed in pixels, so both widths are watched; an observer reports
  // each element once when it starts observing.
  useEffect(() => {
    const frame = frameRef.current;
    const track = trackRef.current;
    if (!frame || !track) return;
    const measure = () => {
      setFrameWidth(frame.clientWidth);
      setTrackWidth(track.clientWidth);
    };
    if (typeof ResizeObserver === 'undefined') {
      const raf = requestAnimationFrame(measure);
      window.addEventListener('resize', measure);
      return () => {
        cancelAnimationFrame(raf);
        window.removeEventListener('resize', measure);
      };
    }
    const observer = new ResizeObserver(measure);
    observer.observe(frame);
    observer.observe(track);
    return () => observer.disconnect();
  }, []);

  const geometry = challenge ?? DEFAULT_GEOMETRY;
  const travel = Math.max(0, trackWidth - KNOB);
  /** The knob position in canvas units, as the service measures it. */
  const offsetOf = (position: number) =>
    travel > 0 ? Math.round((position / travel) * (geometry.canvas_w - geometry.piece_w)) : 0;

  const verify = async (x: number) => {
    if (!challenge) return;
    setState('verifying');
    setStatus('校验中…');
    try {
      await client.post('/captcha/verify', { id: challenge.id, x });
      setState('solved');
      setStatus('✓ 已验证');
      onSolvedRef.current(challenge.id);
    } catch {
      load('没对准，已换一张，再试一次');
    }
  };

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (state !== 'idle') return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { startX: e.clientX, startKnob: knob };
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    if (!drag.current || state !== 'idle') return;
    const next = drag.current.startKnob + (e.clientX - drag.current.startX);
    setKnob(Math.min(Math.max(next, 0), travel));
  };
  const onPointerUp = (e: PointerEvent<HTMLDivElement>) => {
    if (!drag.current) return;
    const next = drag.current.startKnob + (e.clientX - drag.current.startX);
    const position = Math.min(Math.max(next, 0), travel);
    drag.current = null;
    setKnob(position);
    void verify(offsetOf(position));
  };

  const scale = frameWidth > 0 ? frameWidth / geometry.canvas_w : 0;
  const trackText =
    state === 'solved'
      ? '✓ 验证成功'
      : state === 'verifying'
        ? '校验中…'
        : state === 'loading'
          ? '加载中…'
          : '向右拖动滑块完成验证';

  // The text stands in the wider free part of the track, beside the knob, never under it.
  const before = knob;
  const after = trackWidth - knob - KNOB;
  const textPlace =
    trackWidth <= 0
      ? undefined
      : before > after
        ? { left: 0, width: before }
        : { left: knob + KNOB, width: after };

  return (
    <div className="captcha">
      <div
        ref={frameRef}
        className="captcha__frame"
        style={{ aspectRatio: `${geometry.canvas_w} / ${geometry.canvas_h}` }}
      >
        {challenge && <img className="captcha__bg" src={challenge.bg} alt="" draggable={false} />}
        {challenge && (
          <img
            className="captcha__piece"
            src={challenge.piece}
            alt=""
            draggable={false}
            style={{
              top: `${(geometry.gap_y / geometry.canvas_h) * 100}%`,
              width: `${(geometry.piece_w / geometry.canvas_w) * 100}%`,
              height: `${(geometry.piece_h / geometry.canvas_h) * 100}%`,
              transform: `translateX(${offsetOf(knob) * scale}px)`,
            }}
          />
        )}
      </div>
      <div ref={trackRef} className={`captcha__track captcha__track--${state}`}>
        <span className="captcha__track-text" style={textPlace}>
          {trackText}
        </span>
        <div
          role="slider"
          aria-label="拼图滑块"
          aria-valuemin={0}
          aria-valuemax={geometry.canvas_w - geometry.piece_w}
          aria-valuenow={offsetOf(knob)}
          tabIndex={0}
          className="captcha__knob"
          style={{ transform: `translateX(${knob}px)` }}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerUp}
          onPointerCancel={onPointerUp}
        >
          ⇢
        </div>
      </div>
      <div className="captcha__footer">
        <span className="captcha__status" role="status">
          {status}
        </span>
        <button
          type="button"
          className="captcha__refresh"
          disabled={state === 'verifying'}
          onClick={() => load()}
        >
          换一张
        </button>
      </div>
    </div>
  );
}
