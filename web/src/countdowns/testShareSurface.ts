// For tests: a 2D surface that records what is drawn with the state in force at each call, and a
// canvas and photo decoder around it, since jsdom has no canvas.
import type { ShareCanvas, ShareEnvironment, SharePhoto, ShareSurface } from './shareImage';

export interface RecordedGradient {
  from: [number, number];
  to: [number, number];
  stops: [number, string][];
}

export interface DrawCall {
  op: 'fillRect' | 'fillText' | 'drawImage' | 'roundRect' | 'fill' | 'scale';
  args: unknown[];
  font: string;
  fillStyle: string | RecordedGradient;
  textAlign: string;
  textBaseline: string;
}

/** The pixel size in a canvas font text: "600 52px system-ui" → 52. */
export function fontSize(font: string): number {
  const size = /(\d+(?:\.\d+)?)px/.exec(font);
  if (!size) throw new Error(`no size in font "${font}"`);
  return Number(size[1]);
}

/** Every character as wide as the font is tall, the way CJK text measures. */
export const squareGlyphs = (text: string, font: string) =>
  Array.from(text).length * fontSize(font);

export interface RecordingSurface {
  surface: ShareSurface;
  calls: DrawCall[];
  /** The texts drawn with their position, font and colour, in order. */
  texts(): { text: string; x: number; y: number; font: string; fill: DrawCall['fillStyle'] }[];
}

export function recordingSurface(
  measure: (text: string, font: string) => number = squareGlyphs,
): RecordingSurface {
  const calls: DrawCall[] = [];
  const state = {
    fillStyle: '#000000' as DrawCall['fillStyle'],
    font: '10px sans-serif',
    textAlign: 'start',
    textBaseline: 'alphabetic',
  };
  const record =
    (op: DrawCall['op']) =>
    (...args: unknown[]) => {
      calls.push({ op, args, ...state });
    };
  const surface = {
    get fillStyle() {
      return state.fillStyle;
    },
    set fillStyle(value) {
      state.fillStyle = value;
    },
    get font() {
      return state.font;
    },
    set font(value: string) {
      state.font = value;
    },
    get textAlign() {
      return state.textAlign;
    },
    set textAlign(value: string) {
      state.textAlign = value;
    },
    get textBaseline() {
      return state.textBaseline;
    },
    set textBaseline(value: string) {
      state.textBaseline = value;
    },
    fillRect: record('fillRect'),
    fillText: record('fillText'),
    drawImage: record('drawImage'),
    roundRect: record('roundRect'),
    fill: record('fill'),
    scale: record('scale'),
    beginPath: () => undefined,
    moveTo: () => undefined,
    arcTo: () => undefined,
    closePath: () => undefined,
    measureText: (text: string) => ({ width: measure(text, state.font) }),
    createLinearGradient: (x0: number, y0: number, x1: number, y1: number) => {
      const gradient: RecordedGradient = { from: [x0, y0], to: [x1, y1], stops: [] };
      return {
        addColorStop: (offset: number, color: string) => gradient.stops.push([offset, color]),
        // What the surface records once the gradient becomes the fill.
        toJSON: () => gradient,
      };
    },
  };
  return {
    surface: surface as unknown as ShareSurface,
    calls,
    texts: () =>
      calls
        .filter((c) => c.op === 'fillText')
        .map((c) => ({
          text: c.args[0] as string,
          x: c.args[1] as number,
          y: c.args[2] as number,
          font: c.font,
          fill: plain(c.fillStyle),
        })),
  };
}

/** A recorded fill as data: a gradient through its toJSON, a colour as it is. */
export function plain(fill: DrawCall['fillStyle']): DrawCall['fillStyle'] {
  return JSON.parse(JSON.stringify(fill)) as DrawCall['fillStyle'];
}

/** The bytes a fake canvas "encodes". */
export const FAKE_PNG = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);

/** A canvas over the recording surface, or without a 2D context when `surface` is null. */
export function fakeCanvas(surface: ShareSurface | null): ShareCanvas {
  return {
    width: 300,
    height: 150,
    getContext: () => surface,
    toDataURL: () => `data:image/png;base64,${btoa(String.fromCharCode(...FAKE_PNG))}`,
  };
}

export interface FakeShareEnvironment extends ShareEnvironment {
  /** The surfaces of the canvases made so far, in order. */
  surfaces: RecordingSurface[];
  /** The data URLs handed to loadPhoto. */
  photosLoaded: string[];
}

/**
 * Canvases over recording surfaces (none with `noSurface`), and photos decoded to `photo` unless
 * the data URL contains "broken".
 */
export function fakeShareEnvironment(
  photo: Omit<SharePhoto, 'image'> = { width: 2000, height: 1000 },
  noSurface = false,
): FakeShareEnvironment {
  const surfaces: RecordingSurface[] = [];
  const photosLoaded: string[] = [];
  return {
    surfaces,
    photosLoaded,
    createCanvas() {
      if (noSurface) return fakeCanvas(null);
      const recording = recordingSurface();
      surfaces.push(recording);
      return fakeCanvas(recording.surface);
    },
    loadPhoto(dataUrl) {
      photosLoaded.push(dataUrl);
      if (dataUrl.includes('broken')) return Promise.reject(new Error('cannot decode'));
      return Promise.resolve({
        ...photo,
        image: { photo: dataUrl } as unknown as CanvasImageSource,
      });
    },
  };
}
